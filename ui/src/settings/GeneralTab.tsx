import { clsx } from "clsx";
import { Fragment, useEffect, useRef, useState } from "react";
import { trackAppearanceChanged, trackShortcutChanged } from "../analytics/events";
import { getHotkeyRoute, getSettings, updateSettings } from "../native/commands";
import type { Appearance, HotkeyRoute } from "../native/types";
import { DarkPreview, LightPreview, SystemPreview } from "./AppearancePreview";
import { keyEventToAccelerator, shortcutKeys } from "./shortcut";

type RecorderMode = "idle" | "recording" | "pending";

const APPEARANCES: { value: Appearance; label: string; Preview: () => React.JSX.Element }[] = [
  { value: "light", label: "Light", Preview: LightPreview },
  { value: "dark", label: "Dark", Preview: DarkPreview },
  { value: "system", label: "System", Preview: SystemPreview },
];

const sectionHeading = "mb-4 text-[11px] font-semibold uppercase tracking-widest text-gray-400 dark:text-gray-500";

const plainButton =
  "rounded-lg border border-gray-200 bg-white px-3 py-1.5 text-[12px] font-medium text-gray-700 transition hover:bg-gray-50 dark:border-white/10 dark:bg-white/5 dark:text-gray-200 dark:hover:bg-white/10";

function KeyboardIcon() {
  return (
    <svg viewBox="0 0 24 24" className="size-5" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      <rect x="2.5" y="6" width="19" height="12" rx="2" />
      <path d="M6 9.5h.01M9 9.5h.01M12 9.5h.01M15 9.5h.01M18 9.5h.01M6 12h.01M9 12h.01M12 12h.01M15 12h.01M18 12h.01" strokeWidth="2" strokeLinecap="round" />
      <path d="M8 15h8" strokeLinecap="round" />
    </svg>
  );
}

function KeyCaps({ keys }: { keys: string[] }) {
  return (
    <div className="flex flex-wrap items-center gap-1" data-testid="key-caps">
      {keys.map((key, i) => (
        <Fragment key={i}>
          {i > 0 && <span className="text-[10px] text-gray-400">+</span>}
          <kbd className="shortcut-hint rounded border border-gray-200 bg-gray-50 px-1.5 py-0.5 text-[10px] uppercase text-gray-700 dark:border-white/10 dark:bg-white/10 dark:text-gray-200">
            {key}
          </kbd>
        </Fragment>
      ))}
    </div>
  );
}

/**
 * How the hotkey reaches the program, where the desktop decides it (Wayland):
 * the desktop's shortcut service, or a command the user binds to a key.
 */
function HotkeyRouteNote({ route }: { route: HotkeyRoute | null }) {
  if (route?.kind === "portal") {
    return (
      <p className="mt-3 text-[12px] text-gray-500 dark:text-gray-400" data-testid="hotkey-route">
        Registered with your desktop&apos;s shortcut service
        {route.trigger ? `, which binds it to ${route.trigger}` : ""}. Your desktop&apos;s keyboard settings can change
        the key.
      </p>
    );
  }
  if (route?.kind === "command") {
    return (
      <div className="mt-3 flex flex-col gap-2 text-[12px] text-gray-500 dark:text-gray-400" data-testid="hotkey-route">
        <p>
          This desktop does not let programs register a hotkey. Bind this command to a key in your desktop&apos;s keyboard
          settings:
        </p>
        <code className="select-text break-all rounded-lg bg-gray-100 px-2 py-1.5 font-mono text-[11px] text-gray-800 dark:bg-white/10 dark:text-gray-100">
          {route.command}
        </code>
        {route.binding && (
          <>
            <p>In sway, this line in its configuration does it for the hotkey above:</p>
            <code className="select-text break-all rounded-lg bg-gray-100 px-2 py-1.5 font-mono text-[11px] text-gray-800 dark:bg-white/10 dark:text-gray-100">
              {route.binding}
            </code>
          </>
        )}
      </div>
    );
  }
  return null;
}

/** Appearance choice and the global hotkey recorder. */
export function GeneralTab() {
  const [appearance, setAppearance] = useState<string>("system");
  const [savedShortcut, setSavedShortcut] = useState("");
  const [pendingShortcut, setPendingShortcut] = useState<string | null>(null);
  const [mode, setMode] = useState<RecorderMode>("idle");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [route, setRoute] = useState<HotkeyRoute | null>(null);
  // Asked again after each save: a new hotkey may change what the desktop bound.
  const [routeAsked, setRouteAsked] = useState(0);
  // A choice or a save made before the stored settings arrive is newer than them.
  const appearanceChosen = useRef(false);
  const shortcutSaved = useRef(false);

  useEffect(() => {
    let active = true;
    getSettings().then(
      (settings) => {
        if (!active) return;
        if (!shortcutSaved.current && typeof settings?.global_shortcut === "string") {
          setSavedShortcut(settings.global_shortcut);
        }
        if (!appearanceChosen.current) setAppearance(settings?.appearance ?? "system");
      },
      () => {},
    );
    return () => {
      active = false;
    };
  }, []);

  useEffect(() => {
    let active = true;
    getHotkeyRoute().then(
      (answer) => {
        if (active) setRoute(answer);
      },
      () => {
        if (active) setRoute(null);
      },
    );
    return () => {
      active = false;
    };
  }, [routeAsked]);

  useEffect(() => {
    if (mode !== "recording") return;
    let done = false;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (done) return;
      if (event.code === "Escape") {
        done = true;
        setMode("idle");
        return;
      }
      const accelerator = keyEventToAccelerator(event);
      if (accelerator === null) return;
      done = true;
      setPendingShortcut(accelerator);
      setMode("pending");
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [mode]);

  const chooseAppearance = (value: Appearance) => {
    appearanceChosen.current = true;
    setAppearance(value);
    trackAppearanceChanged(value);
    updateSettings("appearance", value).catch((e: unknown) => setError(String(e)));
  };

  const startRecording = () => {
    setMode("recording");
    setPendingShortcut(null);
    setError(null);
  };

  const cancel = () => {
    setMode("idle");
    setPendingShortcut(null);
    setError(null);
  };

  const save = async () => {
    const shortcut = pendingShortcut;
    if (shortcut === null || saving) return;
    setSaving(true);
    setError(null);
    try {
      await updateSettings("global_shortcut", shortcut);
      shortcutSaved.current = true;
      setSavedShortcut(shortcut);
      setPendingShortcut(null);
      setMode("idle");
      trackShortcutChanged();
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
      setRouteAsked((n) => n + 1);
    }
  };

  return (
    <div className="flex flex-col gap-8">
      <section>
        <h2 className={sectionHeading}>Appearance</h2>
        <div className="grid grid-cols-3 gap-4">
          {APPEARANCES.map(({ value, label, Preview }) => {
            const selected = appearance === value;
            return (
              <button
                key={value}
                type="button"
                aria-pressed={selected}
                onClick={() => chooseAppearance(value)}
                className="group flex flex-col gap-2 text-left"
              >
                <div
                  className={clsx(
                    "relative aspect-4/3 w-full overflow-hidden rounded-2xl border transition",
                    selected
                      ? "border-transparent outline-2 outline-offset-2 outline-blue-500"
                      : "border-gray-200 group-hover:border-gray-400 dark:border-white/10 dark:group-hover:border-white/30",
                  )}
                >
                  <Preview />
                  {selected && value === "dark" && <div className="absolute inset-0 bg-accent-blue/10" />}
                </div>
                <span
                  className={clsx(
                    "text-[12px] font-medium",
                    selected ? "text-gray-900 dark:text-white" : "text-gray-400 dark:text-gray-500",
                  )}
                >
                  {label}
                </span>
              </button>
            );
          })}
        </div>
      </section>

      <section>
        <h2 className={sectionHeading}>Global Shortcut</h2>
        <div className="flex items-center justify-between gap-4 rounded-xl border border-gray-200 bg-white p-4 dark:border-white/10 dark:bg-white/5 dark:backdrop-blur-2xl">
          <div className="flex min-w-0 items-center gap-3">
            <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-accent-blue/10 text-accent-blue">
              <KeyboardIcon />
            </div>
            <div className="flex min-w-0 flex-col gap-1">
              <span className="text-[13px] font-medium">Activation Hotkey</span>
              <div className="flex min-h-5 items-center">
                {mode === "recording" ? (
                  <span className="text-[12px] text-accent-blue">Press a key combination…</span>
                ) : (
                  <KeyCaps keys={shortcutKeys(pendingShortcut ?? savedShortcut)} />
                )}
              </div>
            </div>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            {mode === "idle" && (
              <button type="button" className={plainButton} onClick={startRecording}>
                Record New
              </button>
            )}
            {mode === "pending" && (
              <button
                type="button"
                disabled={saving}
                onClick={() => void save()}
                className="rounded-lg bg-accent-blue px-3 py-1.5 text-[12px] font-medium text-white transition hover:bg-blue-600 disabled:opacity-60"
              >
                {saving ? "Saving…" : "Save"}
              </button>
            )}
            {mode !== "idle" && (
              <button type="button" className={plainButton} onClick={cancel}>
                Cancel
              </button>
            )}
          </div>
        </div>
        {error !== null && <p className="mt-2 text-[12px] text-red-500">{error}</p>}
        <HotkeyRouteNote route={route} />
      </section>
    </div>
  );
}
