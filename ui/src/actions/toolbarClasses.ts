// The classes of the toolbar's scroll box and of its buttons, shared with the
// style sheet's browser check of the focus ring.

/** Scrolls sideways with its scroll bar hidden, and clips what lies outside it. */
export const TOOLBAR_CLASS = "scrollbar-hide relative flex min-w-0 flex-1 flex-nowrap gap-1 overflow-x-auto";

/**
 * One action's button. Its keyboard focus ring is drawn inside the button:
 * the browser's own ring lies outside it, where the scroll box clips it.
 */
export const TOOLBAR_BUTTON_CLASS =
  "toolbar-btn flex shrink-0 items-center gap-1 rounded-md px-2 py-1 whitespace-nowrap text-gray-900 transition-colors " +
  "focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-accent-blue dark:text-white";
