/** The root of the panel window's page. */
export function PanelRoot() {
  return <div className="h-screen" data-screen="panel" />;
}
