import { checkForUpdates as checkForUpdatesCommand } from "../native/commands";

let running: Promise<boolean> | null = null;

/** Runs `check_for_updates`, or hands back the check already in flight. */
export function checkForUpdates(): Promise<boolean> {
  if (running) return running;
  const call = checkForUpdatesCommand();
  running = call;
  const forget = () => {
    if (running === call) running = null;
  };
  call.then(forget, forget);
  return call;
}
