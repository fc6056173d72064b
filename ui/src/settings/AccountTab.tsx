export interface AccountTabProps {
  isLoggedIn: boolean;
  email: string | null;
  onLogout: () => void;
}

/** The signed-in account; empty while signed out. */
export function AccountTab({ isLoggedIn, email, onLogout }: AccountTabProps) {
  if (!isLoggedIn) return null;
  return (
    <div className="flex flex-col gap-8">
      <h1 className="text-[20px] font-bold">Account Settings</h1>
      <div className="flex items-center justify-between gap-4">
        <div className="min-w-0">
          <div className="text-[11px] uppercase tracking-widest text-gray-400 dark:text-gray-500">Email Address</div>
          <div className="mt-1 truncate text-[15px] font-medium">{email || "Signed in"}</div>
        </div>
        <button
          type="button"
          onClick={onLogout}
          className="flex shrink-0 items-center gap-1.5 rounded-lg px-3 py-1.5 text-red-500 transition hover:bg-red-500/10 active:scale-95"
        >
          <span className="material-symbols-outlined" style={{ fontSize: 16 }} aria-hidden="true">
            logout
          </span>
          <span className="text-[12px] font-semibold uppercase tracking-wide">Log Out</span>
        </button>
      </div>
      <div className="h-px bg-linear-to-r from-gray-200 to-transparent dark:from-white/15" />
      <div className="h-8" />
    </div>
  );
}
