// Drives the host's bridge from a real page and reports what it saw through
// the test command "report".
const bridge = window.__PENWICK__;
let nextId = 1;
const pending = new Map();
const listeners = new Map();

bridge.onMessage = (msg) => {
  if (msg.kind === "answer") {
    const call = pending.get(msg.id);
    if (!call) return;
    pending.delete(msg.id);
    if (msg.ok) call.resolve(msg.value);
    else call.reject(msg.error);
  } else if (msg.kind === "event") {
    for (const handler of listeners.get(msg.event) || []) handler(msg.payload);
  }
};
// Focus changes of this window, for the window-event test; set before the
// queue is drained, as they may have arrived before this script ran.
listeners.set("host://focus", [() => invoke("saw", { event: "host://focus" })]);
listeners.set("host://blur", [() => invoke("saw", { event: "host://blur" })]);
for (const msg of bridge.queue.splice(0)) bridge.onMessage(msg);

function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    bridge.post({ id, cmd, args });
  });
}

// Posts `message` as it is (text or any other value) for the call `id`.
function post_raw(id, message) {
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.penwick.postMessage(message);
  });
}

async function settle(promise) {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}

async function listen(event, handler) {
  const id = await invoke("plugin:event|listen", { event });
  listeners.set(event, [...(listeners.get(event) || []), handler]);
  return id;
}

function within(ms, promise) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("timed out"), ms))]);
}

async function run() {
  const r = { label: bridge.label, uri: location.href };
  r.echo = await settle(invoke("echo", { value: { b: 1, a: [1, "x"] } }));
  r.failing = await settle(invoke("failing"));
  r.unknown = await settle(invoke("no_such_command"));
  r.dropped = await settle(invoke("dropped"));
  r.outerSize = await settle(invoke("plugin:window|outer_size"));
  r.scale = await settle(invoke("plugin:window|scale_factor"));
  r.version = await settle(invoke("plugin:app|version"));
  r.minimize = await settle(invoke("plugin:window|minimize"));
  // Messages the host refuses are still answered when they show an id.
  const deep = nextId++;
  const nested = "[".repeat(100000) + "]".repeat(100000);
  r.deep = await settle(within(5000, post_raw(deep, `{"id":${deep},"cmd":"echo","args":{"a":${nested}}}`)));
  const broken = nextId++;
  r.broken = await settle(within(5000, post_raw(broken, `{"id":${broken},"cmd":"echo","args":{`)));
  const object = nextId++;
  r.object = await settle(within(5000, post_raw(object, { id: object, cmd: "echo", args: {} })));

  let received;
  const arrived = new Promise((resolve) => (received = resolve));
  // Events go to every page; each page waits for the one it asked for.
  r.listen = await settle(listen("test-event", (payload) => payload.label === bridge.label && received(payload)));
  if (r.listen.ok) {
    await invoke("emit_test_event", { payload: { n: 42, label: bridge.label } });
    r.event = await within(5000, arrived);
  }

  // A slow command must not hold up a second call or a window query.
  const order = [];
  await Promise.all([
    invoke("slow").then(() => order.push("slow")),
    invoke("echo", { value: 1 }).then(() => order.push("echo")),
    settle(invoke("plugin:window|outer_position")).then(() => order.push("outer_position")),
  ]);
  r.order = order;

  const root = await fetch("/");
  const index = await fetch("/index.html");
  const rootText = await root.text();
  r.sameDocument = rootText === (await index.text()) && rootText.includes("driver-T1.js");
  const css = await fetch("/assets/style-T1.css");
  r.css = { status: css.status, type: css.headers.get("content-type"), text: await css.text() };
  const script = await fetch("/assets/driver-T1.js");
  r.script = { status: script.status, type: script.headers.get("content-type") };
  const font = await fetch("/assets/font-T1.woff2");
  r.font = { status: font.status, type: font.headers.get("content-type"), size: (await font.arrayBuffer()).byteLength };
  // Incompressible, so its stored bytes span whole pages of the program that
  // are given back after each serving: every window's fetch reads them again.
  const noise = new Uint8Array(await (await fetch("/assets/noise-T1.bin")).arrayBuffer());
  r.noise = { size: noise.length, sum: noise.reduce((sum, byte) => (sum * 31 + byte) % 1000000007, 0) };
  const missing = await fetch("/assets/missing.js");
  r.missing = { status: missing.status, size: (await missing.arrayBuffer()).byteLength };
  r.styled = getComputedStyle(document.body).marginLeft;

  r.title = await settle(invoke("plugin:window|title"));
  r.decorated = await settle(invoke("plugin:window|is_decorated"));

  // The window never leaves the embedded page.
  const link = document.createElement("a");
  link.href = "http://127.0.0.1:9/elsewhere";
  document.body.appendChild(link);
  link.click();
  window.open("http://127.0.0.1:9/popup");
  await new Promise((resolve) => setTimeout(resolve, 500));
  r.stayed = location.href;

  await invoke("report", r);
}

run().catch((error) => invoke("report", { label: bridge.label, crash: String(error) }));
