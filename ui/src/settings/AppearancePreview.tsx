// Small drawings of a window in each appearance, for the appearance cards.

function WindowLines({ dark }: { dark: boolean }) {
  const line = dark ? "bg-white/15" : "bg-gray-200";
  return (
    <div className="flex flex-col gap-1.5 p-2.5">
      <div className="flex gap-1">
        <span className={`size-1.5 rounded-full ${dark ? "bg-white/25" : "bg-gray-300"}`} />
        <span className={`size-1.5 rounded-full ${dark ? "bg-white/25" : "bg-gray-300"}`} />
        <span className={`size-1.5 rounded-full ${dark ? "bg-white/25" : "bg-gray-300"}`} />
      </div>
      <span className={`h-1.5 w-3/4 rounded-full ${line}`} />
      <span className={`h-1.5 w-1/2 rounded-full ${line}`} />
      <span className={`h-1.5 w-2/3 rounded-full ${line}`} />
    </div>
  );
}

export function LightPreview() {
  return (
    <div className="absolute inset-0 bg-linear-to-br from-white to-gray-100">
      <div className="absolute inset-x-4 top-4 bottom-0 overflow-hidden rounded-t-lg border border-b-0 border-gray-200 bg-white shadow-sm">
        <WindowLines dark={false} />
      </div>
    </div>
  );
}

export function DarkPreview() {
  return (
    <div className="absolute inset-0 bg-[#09090b]">
      <div className="absolute inset-x-4 top-4 bottom-0 overflow-hidden rounded-t-lg border border-b-0 border-white/10 bg-[#1e1e20]/80 shadow-sm">
        <WindowLines dark={true} />
      </div>
    </div>
  );
}

export function SystemPreview() {
  return (
    <div className="absolute inset-0 flex">
      <div className="h-full w-1/2 bg-white" />
      <div className="h-full w-1/2 bg-[#0c0c0e]" />
      <div className="absolute inset-x-4 top-4 bottom-0 flex overflow-hidden rounded-t-lg border border-b-0 border-gray-300/60 shadow-sm">
        <div className="w-1/2 overflow-hidden bg-white">
          <WindowLines dark={false} />
        </div>
        <div className="w-1/2 overflow-hidden bg-[#1e1e20]">
          <WindowLines dark={true} />
        </div>
      </div>
    </div>
  );
}
