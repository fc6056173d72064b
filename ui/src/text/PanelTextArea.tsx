import clsx from "clsx";
import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from "react";
import type { Ref } from "react";
import { DARK_SCHEME_QUERY } from "../app/appearance";
import { useTextContext } from "./TextProvider";

export interface PanelTextAreaHandle {
  selectAll(): void;
  /** Gives the text field the keyboard focus. */
  focus(): void;
}

// The shades follow the operating system's scheme, not the page's appearance.
function shadeGradients(dark: boolean): { top: string; bottom: string } {
  if (dark) {
    return {
      top: "linear-gradient(to bottom, rgba(255,255,255,0.2), rgba(255,255,255,0.08), rgba(255,255,255,0.03), transparent)",
      bottom:
        "linear-gradient(to top, rgba(255,255,255,0.2), rgba(255,255,255,0.08), rgba(255,255,255,0.03), transparent)",
    };
  }
  return {
    top: "linear-gradient(to bottom, rgba(0,0,0,0.2), rgba(0,0,0,0.08), rgba(0,0,0,0.05), transparent)",
    bottom: "linear-gradient(to top, rgba(0,0,0,0.2), rgba(0,0,0,0.08), rgba(0,0,0,0.03), transparent)",
  };
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_SCHEME_QUERY).matches;
}

// What the text field and its streamed view share, so that a streamed text
// looks the same in either.
const FIELD_CLASSES =
  "custom-textarea min-h-[60px] w-full flex-1 border-none bg-transparent px-3 pt-1 text-[15px] leading-relaxed text-gray-900 dark:text-white";
// What a textarea has of its own: wrapping, scrolling, the text cursor and the
// selection colour of textarea text.
const STREAMED_CLASSES = "cursor-text overflow-auto break-words whitespace-pre-wrap selection:bg-[#3b82f64d]";

/**
 * A streamed text, shown read-only: a text that extends the one shown is
 * appended as a new text node, so only the new piece is laid out and painted.
 */
function StreamedText({
  text,
  className,
  onScroll,
  ref,
}: {
  text: string;
  className: string;
  onScroll: () => void;
  ref: Ref<HTMLDivElement>;
}) {
  const element = useRef<HTMLDivElement | null>(null);
  const shown = useRef("");
  const setRefs = useCallback(
    (el: HTMLDivElement | null) => {
      element.current = el;
      if (typeof ref === "function") ref(el);
      else if (ref) ref.current = el;
    },
    [ref],
  );
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    if (text.startsWith(shown.current) && el.childNodes.length > 0) el.append(text.slice(shown.current.length));
    else el.textContent = text;
    shown.current = text;
  }, [text]);
  return <div ref={setRefs} dir="auto" data-streamed-text="" onScroll={onScroll} className={className} />;
}

/** The panel's text field. Typing runs ahead of the committed text by up to 300 ms. */
export function PanelTextArea({
  isStreaming = false,
  ref,
}: {
  isStreaming?: boolean;
  ref?: Ref<PanelTextAreaHandle>;
}) {
  const { text, throttledSetTextWithHistory } = useTextContext();
  const field = useRef<HTMLTextAreaElement>(null);
  const streamedField = useRef<HTMLDivElement>(null);

  // While a run streams text into the panel, the text is shown by
  // StreamedText, which appends each new piece: setting a textarea's value
  // lays out and repaints the whole page, on every token. An empty text stays
  // in the textarea, which shows the placeholder.
  const streamed = isStreaming && text !== "";

  // The displayed value follows every change of the committed text; a
  // streamed text reaches the textarea once the run is over.
  const [displayed, setDisplayed] = useState(text);
  const [shownText, setShownText] = useState(text);
  if (!streamed && shownText !== text) {
    setShownText(text);
    setDisplayed(text);
  }

  const [showTop, setShowTop] = useState(false);
  const [showBottom, setShowBottom] = useState(false);

  const updateShades = useCallback(() => {
    const el = streamedField.current ?? field.current;
    if (!el) return;
    const overflow = el.scrollHeight > el.clientHeight;
    setShowTop(overflow && el.scrollTop > 8);
    setShowBottom(overflow && el.scrollTop + el.clientHeight < el.scrollHeight - 2);
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      selectAll: () => {
        if (streamedField.current) window.getSelection()?.selectAllChildren(streamedField.current);
        else field.current?.select();
      },
      focus: () => field.current?.focus({ preventScroll: true }),
    }),
    [],
  );

  useEffect(() => {
    field.current?.focus();
  }, []);

  // Back from the streamed view, the textarea takes the view's scroll
  // position and the focus, unless something else took it meanwhile.
  const streamedScrollTop = useRef(0);
  const onStreamedScroll = useCallback(() => {
    streamedScrollTop.current = streamedField.current?.scrollTop ?? 0;
    updateShades();
  }, [updateShades]);
  const wasStreamed = useRef(false);
  useLayoutEffect(() => {
    const el = field.current;
    if (streamed || !wasStreamed.current || !el) {
      wasStreamed.current = streamed;
      return;
    }
    wasStreamed.current = false;
    el.scrollTop = streamedScrollTop.current;
    streamedScrollTop.current = 0;
    if (!document.activeElement || document.activeElement === document.body) el.focus({ preventScroll: true });
  }, [streamed]);

  useLayoutEffect(updateShades, [text, isStreaming, updateShades]);

  useEffect(() => {
    window.addEventListener("resize", updateShades);
    return () => window.removeEventListener("resize", updateShades);
  }, [updateShades]);

  // The bottom shade starts pulsing when it shows, mostly after the status
  // line has: it takes the status line's start, so that the two pulses step
  // in the same frames and each step is one repaint, not two.
  const statusLine = useRef<HTMLDivElement>(null);
  const shadePulse = useRef<HTMLDivElement>(null);
  const shadePulsing = isStreaming && showBottom;
  useLayoutEffect(() => {
    if (!shadePulsing) return;
    const lead = statusLine.current?.getAnimations?.()[0];
    const follower = shadePulse.current?.getAnimations?.()[0];
    if (lead && follower && lead.startTime !== null) follower.startTime = lead.startTime;
  }, [shadePulsing]);

  const gradients = shadeGradients(systemPrefersDark());

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="relative flex min-h-0 flex-1 flex-col">
      {streamed && (
        <StreamedText ref={streamedField} text={text} className={clsx(FIELD_CLASSES, STREAMED_CLASSES)} onScroll={onStreamedScroll} />
      )}
      <textarea
        ref={field}
        value={displayed}
        readOnly={isStreaming}
        hidden={streamed}
        onChange={(e) => {
          setDisplayed(e.target.value);
          throttledSetTextWithHistory(e.target.value);
        }}
        onScroll={updateShades}
        placeholder="Paste text or type command..."
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        // Right-to-left text (Arabic, Hebrew) runs and aligns in its own direction.
        dir="auto"
        className={clsx(
          FIELD_CLASSES,
          "resize-none outline-none placeholder:text-gray-400 focus:ring-0 focus:outline-none dark:placeholder:text-white/20",
        )}
      />
      <div
        aria-hidden="true"
        data-shade="top"
        className={clsx(
          "pointer-events-none absolute inset-x-0 top-0 h-10 transition-opacity duration-300",
          showTop ? "opacity-100" : "opacity-0",
        )}
        style={{ background: gradients.top }}
      />
      <div
        aria-hidden="true"
        data-shade="bottom"
        className={clsx(
          "pointer-events-none absolute inset-x-0 bottom-0 h-10 transition-opacity duration-300",
          showBottom ? "opacity-100" : "opacity-0",
        )}
      >
        {/* Pulses inside the wrapper so the pulse never shows a hidden shade. */}
        <div
          ref={shadePulse}
          className={clsx("h-full w-full", shadePulsing && "animate-pulse")}
          style={{ background: gradients.bottom }}
        />
      </div>
      </div>
      {isStreaming && (
        <div ref={statusLine} role="status" className="flex animate-pulse items-center gap-1.5 self-start px-3 pb-1">
          <span className="h-1.5 w-1.5 rounded-full bg-accent-blue" />
          <span className="text-[11px] text-text-secondary">Generating...</span>
        </div>
      )}
    </div>
  );
}
