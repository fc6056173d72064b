import clsx from "clsx";
import { useRef, useState } from "react";

interface OverlayScreenProps {
  icon: string;
  iconClassName: string;
  title: string;
  message: string;
  buttonIcon: string;
  buttonLabel: string;
  busyLabel?: string;
  spinWhileBusy?: boolean;
  onClick: () => Promise<unknown>;
}

/**
 * The panel-sized screen both overlays share. Its button runs the operation
 * once at a time and is enabled again when it ends, however it ends.
 */
function OverlayScreen({
  icon,
  iconClassName,
  title,
  message,
  buttonIcon,
  buttonLabel,
  busyLabel,
  spinWhileBusy = false,
  onClick,
}: OverlayScreenProps) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const run = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await onClick();
    } catch (error) {
      // The raiser decides what the user sees; the overlay shows no error text.
      console.error(`${buttonLabel} failed:`, error);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <div className="flex h-full w-full items-center justify-center rounded-window bg-white dark:bg-[rgb(22,22,24)]">
      <div className="flex flex-col items-center px-6 py-8 text-center">
        <div className="mb-4 flex h-12 w-12 items-center justify-center rounded-full border border-accent-blue/20 bg-accent-blue/10 dark:border-accent-blue/25 dark:bg-accent-blue/12">
          <span className={clsx("material-symbols-outlined text-accent-blue", iconClassName)}>{icon}</span>
        </div>
        <h2 className="mb-2 text-[18px] font-bold tracking-tight text-gray-900 dark:text-white">{title}</h2>
        <p className="mb-6 max-w-[280px] text-[13px] leading-relaxed text-gray-500 dark:text-gray-400">{message}</p>
        <button
          type="button"
          disabled={busy}
          onClick={() => void run()}
          className="flex h-9 items-center gap-1 rounded-full border border-gray-200 bg-white px-4 text-[12px] font-medium text-gray-900 shadow-sm transition hover:bg-gray-50 active:scale-[0.98] disabled:cursor-not-allowed disabled:opacity-70 disabled:active:scale-100 dark:border-white/10 dark:bg-white/5 dark:text-white dark:hover:bg-white/10"
        >
          <span className={clsx("material-symbols-outlined", spinWhileBusy && busy && "animate-spin")}>{buttonIcon}</span>
          <span>{busy && busyLabel ? busyLabel : buttonLabel}</span>
        </button>
      </div>
    </div>
  );
}

export function NetworkErrorOverlay({
  title,
  message,
  onRetry,
}: {
  title: string;
  message: string;
  onRetry: () => Promise<unknown>;
}) {
  return (
    <OverlayScreen
      icon="cloud_off"
      iconClassName="text-[24px]!"
      title={title}
      message={message}
      buttonIcon="autorenew"
      buttonLabel="Retry"
      spinWhileBusy
      onClick={onRetry}
    />
  );
}

export function SignInOverlay({ onSignIn }: { onSignIn: () => Promise<unknown> }) {
  return (
    <OverlayScreen
      icon="identity_platform"
      iconClassName="text-[30px]!"
      title="Sign in to continue"
      message="Don't worry, it'll only take a moment."
      buttonIcon="login"
      buttonLabel="Sign In"
      busyLabel="Signing In…"
      onClick={onSignIn}
    />
  );
}
