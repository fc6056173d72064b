/** The settings window's screen. */
export function SettingsWindow() {
  return <div className="h-screen" data-screen="settings" />;
}
