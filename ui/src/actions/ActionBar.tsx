import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import type { DragEndEvent } from "@dnd-kit/core";
import { restrictToParentElement, restrictToVerticalAxis } from "@dnd-kit/modifiers";
import {
  arrayMove,
  SortableContext,
  sortableKeyboardCoordinates,
  verticalListSortingStrategy,
} from "@dnd-kit/sortable";
import clsx from "clsx";
import { useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import type { Ref } from "react";
import type { InputMethod } from "../analytics/events";
import { trackActionsReordered, trackToolbarMoreToggled } from "../analytics/events";
import { useAuthError, useNetworkError } from "../chrome/errorProviders";
import { actionKeyHint, hasMod } from "../chrome/keys";
import { useRenewalWait } from "../chrome/useRenewalWait";
import { getActions } from "../native/commands";
import { ActionRow } from "./ActionRow";
import { cachedActions, setCachedActions, sortByOrder, toActionItem } from "./actionCache";
import type { ActionItem } from "./actionCache";
import { TOOLBAR_BUTTON_CLASS, TOOLBAR_CLASS } from "./toolbarClasses";

export const FLASH_MS = 150;
/** How long an "auth-required" fetch waits for a token renewal before asking to sign in. */
export const AUTH_RETRY_WAIT_MS = 5_000;
export const OVERFLOW_SCROLL_DELAY_MS = 250;
/** The fetch is repeated after either: a renewal, or a sign-in in another window. */
const RENEWAL_EVENTS = ["auth-token-refreshed", "auth-changed"] as const;

export interface ActionOptions {
  inputMethod: InputMethod;
  /** 1-based place of the action in the list. */
  position: number;
  fromOverflow: boolean;
}

export interface ActionBarHandle {
  handleKeyDown(e: KeyboardEvent): void;
}

export interface ActionBarProps {
  onAction: (actionId: string, options: ActionOptions) => void;
  isStreaming?: boolean;
  activeActionId?: string | null;
  /** Told when the overflow list opens or closes, so the card can give it room. */
  onOverflowChange?: (open: boolean) => void;
  ref?: Ref<ActionBarHandle>;
}

/**
 * Index of the first row to bring into view when the overflow list opens: the
 * start of the trailing run of toolbar buttons that lie outside the toolbar's
 * visible part, or null when the last button is visible.
 */
export function firstHiddenTrailingButton(toolbar: HTMLElement): number | null {
  const buttons = [...toolbar.querySelectorAll<HTMLElement>("[data-action-button]")];
  const left = toolbar.scrollLeft;
  const right = left + toolbar.clientWidth;
  let first: number | null = null;
  for (let i = buttons.length - 1; i >= 0; i--) {
    const middle = buttons[i].offsetLeft + buttons[i].offsetWidth / 2;
    if (middle >= left && middle <= right) break;
    first = i;
  }
  return first;
}

/** The row of actions under the text field, with its reorderable overflow list. */
export function ActionBar({
  onAction,
  isStreaming = false,
  activeActionId = null,
  onOverflowChange,
  ref,
}: ActionBarProps) {
  const { showError, clearError } = useNetworkError();
  const { showAuthError } = useAuthError();
  const renewal = useRenewalWait(RENEWAL_EVENTS, AUTH_RETRY_WAIT_MS);

  const [actions, setActions] = useState<ActionItem[]>(cachedActions);
  const [loading, setLoading] = useState(true);
  const [listOpen, setListOpen] = useState(false);
  const [flashId, setFlashId] = useState<string | null>(null);

  // The order the fetched list is sorted by, for this opening and its retries.
  const snapshot = useRef<ActionItem[]>([...cachedActions()]);
  // One per number-key press: each starts its own action 150 ms later.
  const flashTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const scrollTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(false);

  const latest = useRef({ actions, isStreaming, onAction });
  latest.current = { actions, isStreaming, onAction };

  const toolbarRef = useRef<HTMLDivElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const loadActions = useCallback(async (): Promise<void> => {
    let answer: Awaited<ReturnType<typeof getActions>>;
    try {
      answer = await getActions();
    } catch (failure) {
      if (!mounted.current) return;
      const error = String(failure);
      if (error.includes("unauthenticated")) {
        showAuthError({ onSuccess: loadActions });
      } else if (error.includes("auth-required")) {
        renewal.wait(loadActions);
      } else {
        console.error("Failed to fetch actions:", failure);
        setCachedActions([]);
        setActions([]);
        setLoading(false);
        showError({
          title: "Connection Lost",
          message: "Check your network and try again.",
          onRetry: loadActions,
        });
      }
      return;
    }
    if (!mounted.current) return;
    const sorted = sortByOrder((answer ?? []).map(toActionItem), snapshot.current);
    setCachedActions(sorted);
    setActions(sorted);
    setLoading(false);
    clearError();
  }, [showAuthError, showError, clearError, renewal]);

  // Fetch once per opening. The callbacks loadActions uses are stable, so
  // this runs at mount only; the ref keeps it so should one ever change.
  const loadOnMount = useRef(loadActions);
  useEffect(() => {
    const flashes = flashTimers.current;
    mounted.current = true;
    void loadOnMount.current();
    return () => {
      mounted.current = false;
      flashes.forEach(clearTimeout);
      flashes.clear();
      if (scrollTimer.current !== null) clearTimeout(scrollTimer.current);
    };
  }, []);

  const triggerAction = useCallback((id: string, inputMethod: InputMethod = "mouse", fromOverflow = false) => {
    const { actions: list, isStreaming: streaming, onAction: run } = latest.current;
    if (streaming) return;
    run(id, { inputMethod, position: list.findIndex((a) => a.id === id) + 1, fromOverflow });
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      handleKeyDown(e: KeyboardEvent) {
        const { actions: list, isStreaming: streaming } = latest.current;
        if (streaming || !hasMod(e) || !e.code.startsWith("Digit")) return;
        const n = Number(e.code.slice("Digit".length));
        if (!Number.isInteger(n) || n < 1 || n > list.length) return;
        e.preventDefault();
        const id = list[n - 1].id;
        setFlashId(id);
        const timer = setTimeout(() => {
          flashTimers.current.delete(timer);
          setFlashId(null);
          triggerAction(id, "keyboard");
        }, FLASH_MS);
        flashTimers.current.add(timer);
      },
    }),
    [triggerAction],
  );

  const setOverflow = (open: boolean) => {
    setListOpen(open);
    onOverflowChange?.(open);
  };

  const toggleList = () => {
    if (listOpen) {
      setOverflow(false);
      return;
    }
    setOverflow(true);
    trackToolbarMoreToggled();
    const toolbar = toolbarRef.current;
    const first = toolbar ? firstHiddenTrailingButton(toolbar) : null;
    if (first === null) return;
    if (scrollTimer.current !== null) clearTimeout(scrollTimer.current);
    scrollTimer.current = setTimeout(() => {
      scrollTimer.current = null;
      const list = listRef.current;
      const row = list?.querySelectorAll<HTMLElement>("[data-action-row]")[first];
      if (list && row) list.scrollTo({ top: row.offsetTop, behavior: "smooth" });
    }, OVERFLOW_SCROLL_DELAY_MS);
  };

  // A vertical wheel over the toolbar's row scrolls the toolbar sideways. React's
  // wheel handlers are passive, so the default can only be taken over here.
  useEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      e.preventDefault();
      if (toolbarRef.current) toolbarRef.current.scrollLeft += e.deltaY;
    };
    row.addEventListener("wheel", onWheel, { passive: false });
    return () => row.removeEventListener("wheel", onWheel);
  }, []);

  const sensors = useSensors(
    useSensor(PointerSensor),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const from = actions.findIndex((a) => a.id === active.id);
    const to = actions.findIndex((a) => a.id === over.id);
    if (from < 0 || to < 0) return;
    const next = arrayMove(actions, from, to);
    setCachedActions(next);
    setActions(next);
    trackActionsReordered(next.map((a) => a.id));
  };

  const highlighted = (id: string) => flashId === id || (isStreaming && activeActionId === id);

  return (
    <div className={clsx("flex min-h-0 flex-col", listOpen && "flex-1")}>
      <div
        ref={rowRef}
        className="flex shrink-0 items-center gap-2 border-t border-black/5 bg-black/[0.02] p-2 dark:border-white/5 dark:bg-white/[0.02]"
      >
        <div
          ref={toolbarRef}
          role="toolbar"
          aria-label="Actions"
          className={TOOLBAR_CLASS}
        >
          {actions.map((action, i) => (
            <button
              key={action.id}
              type="button"
              data-action-button={action.id}
              disabled={isStreaming}
              onClick={() => triggerAction(action.id)}
              className={clsx(
                TOOLBAR_BUTTON_CLASS,
                highlighted(action.id) && "bg-black/10 dark:bg-white/15",
                isStreaming && "opacity-40",
              )}
            >
              <span className="material-symbols-outlined opacity-80">{action.icon}</span>
              <span className="text-[13px] font-medium">{action.label}</span>
              <span className="shortcut-hint text-[10px] opacity-40">{actionKeyHint(i + 1)}</span>
            </button>
          ))}
        </div>
        <button
          type="button"
          aria-label={listOpen ? "Hide all actions" : "Show all actions"}
          aria-expanded={listOpen}
          disabled={isStreaming || loading}
          onClick={toggleList}
          className={clsx(
            "toolbar-btn flex shrink-0 items-center rounded-md p-1 text-gray-600 dark:text-gray-300",
            (isStreaming || loading) && "opacity-40",
          )}
        >
          <span className={clsx("material-symbols-outlined", loading && "animate-spin")}>
            {loading ? "progress_activity" : listOpen ? "expand_less" : "expand_more"}
          </span>
        </button>
      </div>
      <div
        ref={listRef}
        data-overflow={listOpen ? "open" : "closed"}
        aria-hidden={!listOpen}
        className={clsx(
          "relative min-h-0 overflow-y-auto transition-all duration-300 ease-in-out",
          listOpen ? "max-h-[2000px] flex-1 opacity-100" : "max-h-0 opacity-0",
        )}
      >
        <DndContext
          sensors={sensors}
          collisionDetection={closestCenter}
          modifiers={[restrictToVerticalAxis, restrictToParentElement]}
          onDragEnd={onDragEnd}
        >
          <SortableContext items={actions.map((a) => a.id)} strategy={verticalListSortingStrategy}>
            {actions.map((action, i) => (
              <ActionRow
                key={action.id}
                action={action}
                index={i}
                isStreaming={isStreaming}
                flashId={flashId}
                activeActionId={activeActionId}
                onClick={() => {
                  triggerAction(action.id, "mouse", true);
                  setOverflow(false);
                }}
              />
            ))}
          </SortableContext>
        </DndContext>
      </div>
    </div>
  );
}
