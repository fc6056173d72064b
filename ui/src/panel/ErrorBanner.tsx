/** The error of a failed run, above the card's content. */
export function ErrorBanner({ error, onClose }: { error: string | null; onClose: () => void }) {
  if (error === null) return null;
  // The web views paint without compositing, which draws no backdrop blur: a
  // 90 % orange-950 would let the text under the banner show through sharp.
  // #3f1307 is that 90 % tint over the dark card (#121214), what the blurred
  // banner showed.
  return (
    <div
      role="alert"
      className="animate-panel-enter absolute top-4 right-4 left-4 z-[60] flex items-center gap-3 rounded-xl border border-orange-500/20 bg-orange-50 p-3 shadow-lg backdrop-blur-md dark:bg-[#3f1307]"
    >
      <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-orange-100 text-orange-600 dark:bg-orange-500/20 dark:text-orange-400">
        <span className="material-symbols-outlined">info</span>
      </div>
      <p className="min-w-0 flex-1 text-[14px] font-medium break-words text-orange-700 dark:text-orange-300">{error}</p>
      <button
        type="button"
        aria-label="Close error message"
        onClick={onClose}
        className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-orange-600 hover:bg-orange-500/10 dark:text-orange-300"
      >
        <span className="material-symbols-outlined">close</span>
      </button>
    </div>
  );
}
