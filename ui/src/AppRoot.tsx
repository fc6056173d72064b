import { useAppearance } from "./app/useAppearance";
import { useLaunchAnalytics } from "./app/useLaunchAnalytics";
import { useUpdateCheck } from "./app/useUpdateCheck";
import { currentWindowLabel } from "./native/bridge";
import { PanelRoot } from "./panel/PanelRoot";
import { SettingsWindow } from "./settings/SettingsWindow";

export function AppRoot() {
  const label = currentWindowLabel();
  useAppearance();
  useUpdateCheck();
  useLaunchAnalytics();
  return label === "settings" ? <SettingsWindow /> : <PanelRoot />;
}
