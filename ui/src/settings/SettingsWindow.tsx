import { clsx } from "clsx";
import { useCallback, useEffect, useRef, useState } from "react";
import { trackLogout, trackSettingsOpened, trackSettingsTabViewed } from "../analytics/events";
import type { SettingsTab } from "../analytics/events";
import { subscribe } from "../native/bridge";
import { getAuthStatus, login, logout } from "../native/commands";
import type { AuthStatus } from "../native/types";
import { getVersion } from "../native/window";
import { AccountTab } from "./AccountTab";
import { GeneralTab } from "./GeneralTab";

const SIGNED_OUT: AuthStatus = { logged_in: false, email: null };

const TABS: { id: SettingsTab; label: string; icon: string }[] = [
  { id: "general", label: "General", icon: "home_storage" },
  { id: "account", label: "Account", icon: "person" },
];

/** The whole screen of the "settings" window. */
export function SettingsWindow() {
  const [tab, setTab] = useState<SettingsTab>("general");
  const [version, setVersion] = useState("");
  const [status, setStatus] = useState<AuthStatus | null>(null);
  const [statusLoading, setStatusLoading] = useState(true);
  const [accountError, setAccountError] = useState<string | null>(null);

  // Status queries may overlap; only the latest one's answer counts and ends loading.
  const lastQuery = useRef(0);
  const mounted = useRef(true);

  const refreshStatus = useCallback(() => {
    const query = ++lastQuery.current;
    setStatusLoading(true);
    const settle = (next: AuthStatus) => {
      if (!mounted.current || query !== lastQuery.current) return;
      setStatus(next);
      setStatusLoading(false);
    };
    getAuthStatus().then(
      (answer) => settle(answer ?? SIGNED_OUT),
      () => settle(SIGNED_OUT),
    );
  }, []);

  useEffect(() => {
    mounted.current = true;
    trackSettingsOpened();
    getVersion().then(
      (text) => {
        if (mounted.current && typeof text === "string") setVersion(text);
      },
      () => {},
    );
    refreshStatus();
    const stops = [subscribe("auth-changed", refreshStatus), subscribe("auth-token-refreshed", refreshStatus)];
    return () => {
      mounted.current = false;
      stops.forEach((stop) => stop());
    };
  }, [refreshStatus]);

  const signedIn = status?.logged_in === true;
  const email = status?.email || null;

  const selectTab = useCallback((id: SettingsTab) => {
    setTab(id);
    trackSettingsTabViewed(id);
  }, []);

  useEffect(() => {
    if (!signedIn && tab === "account") selectTab("general");
  }, [signedIn, tab, selectTab]);

  const signIn = () => {
    setAccountError(null);
    login()
      .catch((e: unknown) => {
        if (mounted.current) setAccountError(String(e));
      })
      .finally(refreshStatus);
  };

  const signOut = () => {
    setAccountError(null);
    trackLogout();
    logout()
      .catch((e: unknown) => {
        if (mounted.current) setAccountError(String(e));
      })
      .finally(refreshStatus);
  };

  return (
    <div className="flex h-screen select-none overflow-hidden bg-[#f5f7f9] text-[#2c2f31] dark:bg-[#09090b] dark:text-white">
      <aside className="flex w-[160px] shrink-0 flex-col gap-2 border-r border-black/5 bg-white/40 px-3 py-6 backdrop-blur-xl dark:border-white/10 dark:bg-white/[0.03]">
        <div className="px-2 text-[11px] font-semibold uppercase tracking-widest text-gray-400 dark:text-gray-500">
          Settings
        </div>
        <nav className="flex flex-col gap-1">
          {TABS.map(({ id, label, icon }) => {
            const shown = tab === id;
            return (
              <button
                key={id}
                type="button"
                aria-current={shown ? "page" : undefined}
                disabled={id === "account" && !signedIn}
                onClick={() => selectTab(id)}
                className={clsx(
                  "flex items-center gap-2 rounded-lg px-2 py-1.5 text-left text-[13px] transition disabled:cursor-not-allowed disabled:opacity-50",
                  shown
                    ? "bg-white/50 font-semibold text-blue-600 dark:bg-white/10 dark:text-white"
                    : "text-gray-500 enabled:hover:text-gray-900 dark:text-gray-400 dark:enabled:hover:text-white",
                )}
              >
                <span className="material-symbols-outlined" aria-hidden="true">
                  {icon}
                </span>
                {label}
              </button>
            );
          })}
        </nav>

        <div className="mt-auto flex flex-col gap-2 border-t border-black/5 pt-4 dark:border-white/10">
          {statusLoading ? (
            <div className="flex justify-center py-1" role="status" aria-label="Loading account">
              <span className="material-symbols-outlined animate-spin text-gray-400" style={{ fontSize: 22 }} aria-hidden="true">
                cached
              </span>
            </div>
          ) : signedIn ? (
            <>
              <div className="truncate px-1 text-[12px] text-gray-600 dark:text-gray-300" title={email ?? undefined}>
                {email ?? "Signed in"}
              </div>
              <button
                type="button"
                onClick={signOut}
                className="w-full rounded-md border border-black/10 px-2 py-1 text-[12px] text-gray-600 transition hover:bg-black/5 dark:border-white/10 dark:text-gray-300 dark:hover:bg-white/10"
              >
                Sign out
              </button>
            </>
          ) : (
            <button
              type="button"
              onClick={signIn}
              className="w-full rounded-lg bg-accent-blue px-2 py-1.5 text-[13px] font-medium text-white transition hover:bg-blue-600"
            >
              Sign In
            </button>
          )}
          {!statusLoading && accountError !== null && (
            <div className="truncate px-1 text-[11px] text-red-500" title={accountError}>
              {accountError}
            </div>
          )}
          {!statusLoading && version !== "" && (
            <div className="text-center text-[10px] text-gray-400 dark:text-gray-500">version {version}</div>
          )}
        </div>
      </aside>

      <main className="settings-scrollbar flex-1 overflow-y-auto bg-linear-to-br from-[#f0f7ff] to-white p-8 dark:bg-[radial-gradient(circle,#1e1e20,#09090b)]">
        {tab === "general" ? (
          <GeneralTab />
        ) : (
          <AccountTab isLoggedIn={signedIn} email={email} onLogout={signOut} />
        )}
      </main>
    </div>
  );
}
