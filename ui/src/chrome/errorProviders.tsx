import { createContext, useCallback, useContext, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { trackAuthErrorShown, trackNetworkErrorShown } from "../analytics/events";
import { login } from "../native/commands";

export interface NetworkError {
  title: string;
  message: string;
  onRetry: () => Promise<unknown>;
}

export interface NetworkErrorValue {
  error: NetworkError | null;
  showError(error: NetworkError): void;
  clearError(): void;
  /** Runs the held error's retry and waits for it; the error stays held. */
  retry(): Promise<void>;
}

const NetworkErrorContext = createContext<NetworkErrorValue | null>(null);

/** Holds the one "Connection Lost" error of the panel, if any. */
export function NetworkErrorProvider({ children }: { children?: ReactNode }) {
  const [error, setError] = useState<NetworkError | null>(null);
  const held = useRef<NetworkError | null>(null);

  const showError = useCallback((next: NetworkError) => {
    trackNetworkErrorShown(next.title);
    held.current = next;
    setError(next);
  }, []);

  const clearError = useCallback(() => {
    held.current = null;
    setError(null);
  }, []);

  const retry = useCallback(async () => {
    const current = held.current;
    if (current?.onRetry) await current.onRetry();
  }, []);

  const value = useMemo(() => ({ error, showError, clearError, retry }), [error, showError, clearError, retry]);
  return <NetworkErrorContext.Provider value={value}>{children}</NetworkErrorContext.Provider>;
}

export function useNetworkError(): NetworkErrorValue {
  const value = useContext(NetworkErrorContext);
  if (!value) throw new Error("useNetworkError must be used within a NetworkErrorProvider");
  return value;
}

export interface SignInRequest {
  onSuccess?: () => Promise<unknown>;
}

export interface AuthErrorValue {
  isVisible: boolean;
  showAuthError(request?: SignInRequest): void;
  hideAuthError(): void;
  /**
   * Signs in; on success hides the overlay and runs the request held when the
   * click began. A failed sign-in rejects and leaves the request held.
   */
  onSignIn(): Promise<void>;
}

const AuthErrorContext = createContext<AuthErrorValue | null>(null);

/** Holds the panel's sign-in request; the sign-in overlay shows while one is held. */
export function AuthErrorProvider({ children }: { children?: ReactNode }) {
  const [request, setRequest] = useState<SignInRequest | null>(null);
  const held = useRef<SignInRequest | null>(null);

  const hold = useCallback((next: SignInRequest | null) => {
    held.current = next;
    setRequest(next);
  }, []);

  const showAuthError = useCallback(
    (next?: SignInRequest) => {
      trackAuthErrorShown();
      hold({ ...next });
    },
    [hold],
  );

  const hideAuthError = useCallback(() => hold(null), [hold]);

  const onSignIn = useCallback(async () => {
    const pending = held.current;
    await login();
    hold(null);
    if (pending?.onSuccess) await pending.onSuccess();
  }, [hold]);

  const value = useMemo(
    () => ({ isVisible: request !== null, showAuthError, hideAuthError, onSignIn }),
    [request, showAuthError, hideAuthError, onSignIn],
  );
  return <AuthErrorContext.Provider value={value}>{children}</AuthErrorContext.Provider>;
}

export function useAuthError(): AuthErrorValue {
  const value = useContext(AuthErrorContext);
  if (!value) throw new Error("useAuthError must be used within an AuthErrorProvider");
  return value;
}
