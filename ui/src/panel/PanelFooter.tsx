import { useEffect, useMemo, useRef, useState } from "react";
import { isMac } from "../app/platform";
import { AppLogo } from "../chrome/AppLogo";
import { useTextContext } from "../text/TextProvider";
import { countChars, countWords } from "./counts";

/**
 * How often the counts follow the text while a run streams into it. Each
 * change of the counts repaints the footer, and the text changes with every
 * frame of a run; once the run ends the counts are exact again at once.
 */
export const STREAMING_COUNTS_INTERVAL_MS = 250;

/** `text` itself, or while `sampling`, its latest value taken every `intervalMs`. */
function useSampledText(text: string, sampling: boolean, intervalMs: number): string {
  const latest = useRef(text);
  latest.current = text;
  const [sample, setSample] = useState(text);
  // Outside a run the sample follows the text, so a run starts from the text before it.
  if (!sampling && sample !== text) setSample(text);
  useEffect(() => {
    if (!sampling) return;
    const timer = setInterval(() => setSample(latest.current), intervalMs);
    return () => clearInterval(timer);
  }, [sampling, intervalMs]);
  return sampling ? sample : text;
}

function FooterCounts({ text, isStreaming }: { text: string; isStreaming: boolean }) {
  const counted = useSampledText(text, isStreaming, STREAMING_COUNTS_INTERVAL_MS);
  const [words, chars] = useMemo(() => [countWords(counted), countChars(counted)], [counted]);
  return (
    <>
      <span data-count="words">{words} WORDS</span>
      <span className="opacity-40">|</span>
      <span data-count="chars">{chars} CHARS</span>
    </>
  );
}

const REPLACE_KEYS = isMac ? "⌘E" : "Ctrl+E";
const COPY_KEYS = isMac ? "⌘⇧C" : "Ctrl+Shift+C";

function FooterControl({ keys, label, onClick }: { keys: string; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex items-center gap-1.5 uppercase hover:text-gray-700 dark:hover:text-gray-200"
    >
      <span className="shortcut-hint rounded border border-black/10 px-1 py-px dark:border-white/10">{keys}</span>
      <span>{label}</span>
    </button>
  );
}

export function PanelFooter({
  isStreaming,
  onCancel,
  onCopyAndCancel,
  onReplace,
}: {
  isStreaming: boolean;
  onCancel: () => void;
  onCopyAndCancel: () => void;
  onReplace: () => void;
}) {
  const { text, canCopyResult, canRewriteResult } = useTextContext();
  return (
    <div className="flex shrink-0 items-center justify-between rounded-b-window border-t border-black/5 bg-black/[0.02] px-4 py-2.5 dark:border-white/5 dark:bg-white/[0.02]">
      <div className="flex items-center gap-4 text-[10px] font-medium tracking-widest text-gray-500 dark:text-gray-400">
        <FooterControl keys="ESC" label={isStreaming ? "Stop" : "Close"} onClick={onCancel} />
        {canRewriteResult && <FooterControl keys={REPLACE_KEYS} label="Replace" onClick={onReplace} />}
        {canCopyResult && <FooterControl keys={COPY_KEYS} label="Copy & Close" onClick={onCopyAndCancel} />}
      </div>
      <div className="flex items-center gap-2 font-mono text-[10px] text-gray-500 dark:text-gray-400">
        <FooterCounts text={text} isStreaming={isStreaming} />
        <AppLogo />
      </div>
    </div>
  );
}
