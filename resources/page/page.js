// The live page: every placed widget and the Live Activity as the host session draws them, redrawn
// as the session's events arrive; a click is a tap at that point.
"use strict";

const token = document.querySelector('meta[name="session-token"]').content;
const $ = (id) => document.getElementById(id);

// How the page looks at the widgets.
const view = {
  device: "", mode: "fullColor", tint: "#ffffff", appearance: "light", dynamicType: "large", locale: "en",
  redacted: false, time: "now", moment: null,
  // As the system's setting; the browser's own is the default.
  reduceMotion: window.matchMedia("(prefers-reduced-motion: reduce)").matches,
};
let state = null;
// Each picture on the page by its key: the element, what it shows and the version it was drawn at.
const pictures = new Map();
let structure = "";
let activityStructure = "";

const modeNames = { fullColor: "Full colour", accented: "Accented (tinted)", vibrant: "Vibrant" };
const presentations = ["expanded", "compact", "minimal"];

function viewParameters(extra) {
  const p = new URLSearchParams({
    device: view.device, mode: view.mode, appearance: view.appearance, dynamicType: view.dynamicType,
    locale: view.locale, redacted: String(view.redacted), reduceMotion: String(view.reduceMotion),
  });
  if (view.mode === "accented") p.set("tint", view.tint);
  if (view.time === "at" && view.moment) p.set("at", view.moment.toISOString());
  for (const [k, v] of Object.entries(extra || {})) if (v !== undefined && v !== null) p.set(k, String(v));
  return p;
}

function toast(text) {
  const t = $("toast");
  t.textContent = text;
  t.classList.add("shown");
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => t.classList.remove("shown"), 3500);
}

// What a refused request says: the session's error ({"error", "field"}) as "field: error", or
// the text of any other refusal.
async function refusal(response) {
  const text = await response.text();
  try {
    const answer = JSON.parse(text);
    if (typeof answer.error === "string") return answer.field ? answer.field + ": " + answer.error : answer.error;
  } catch {
    // Not the session's own error.
  }
  return text.trim();
}

// Fetches a picture again and swaps it in; the old one shows until the new one has loaded. With
// `version`, the picture of that version (a tap's, which the session holds) instead of the latest.
// A new picture of what shows (a new entry, a tap's flipped toggle) comes as the change to it, an
// animated picture the host draws as the platform animates it, played once; a running timer's
// next second (`animate` false) or another view comes as it is.
async function refresh(p, version, animate = true) {
  // Asked again while on its way: once more when it is in, as a change if any asking wanted one.
  if (p.inflight) { p.again = true; p.againAnimate = p.againAnimate || animate; return; }
  p.inflight = true;
  try {
    const extra = p.presentation ? { kind: "LiveActivity", presentation: p.presentation } : { kind: p.kind, family: p.family };
    if (p.activity) extra.activity = p.activity;
    // The lock screen draws its widgets vibrant and its Live Activities in full colour, as the
    // island does, whatever the home screen does.
    if (p.lock) extra.mode = "vibrant";
    if (p.presentation) extra.mode = "fullColor";
    extra.v = version === undefined ? p.version : version;
    if (animate && p.serial) extra.from = p.serial;
    const knownAt = p.knownAt;
    p.knownAt = undefined;
    const response = await fetch("/api/picture?" + viewParameters(extra));
    if (!response.ok) {
      p.img.title = await refusal(response);
      p.img.classList.add("failed");
      return;
    }
    const [w, h] = (response.headers.get("X-Size") || "0x0").split("x").map(Number);
    p.timer = response.headers.get("X-Running-Timer") === "1";
    const pending = response.headers.get("X-Pending") === "1";
    const transition = Number(response.headers.get("X-Transition") || 0);
    const url = URL.createObjectURL(await response.blob());
    const loaded = new Promise((resolve) => { p.img.onload = p.img.onerror = resolve; });
    // Shown in points, the picture's pixels being the device's; narrower where the page is.
    p.img.style.width = w + "px";
    p.img.style.aspectRatio = `${w} / ${h}`;
    p.img.src = url;
    await loaded;
    p.points = [w, h];
    p.serial = response.headers.get("X-Picture") || p.serial;
    p.img.dataset.picture = p.serial;
    if (p.url) URL.revokeObjectURL(p.url);
    p.url = url;
    if (transition > 0) {
      // Playing until the change's time is over; how long after the page knew of the new entry
      // it started, for the benchmark.
      p.img.dataset.transitions = String(Number(p.img.dataset.transitions || 0) + 1);
      p.img.dataset.transitionType = response.headers.get("Content-Type");
      p.img.dataset.animating = "true";
      if (knownAt !== undefined) p.img.dataset.startedAfter = (performance.now() - knownAt).toFixed(1);
      clearTimeout(p.animationTimer);
      p.animationTimer = setTimeout(() => { delete p.img.dataset.animating; }, transition * 1000);
    }
    p.img.classList.remove("failed");
    // Out of date exactly as long as the picture shown says so.
    if (!p.presentation) p.img.classList.toggle("pending", pending);
    p.img.removeAttribute("title");
    p.img.dataset.version = String(extra.v);
    if (version !== undefined) p.img.dataset.held = String(version);
    else if (tapped === p && p.img.dataset.held && extra.v > Number(p.img.dataset.held)) releaseOthers();
    p.img.dataset.loads = String(Number(p.img.dataset.loads || 0) + 1);
    p.img.dataset.timer = p.timer ? "running" : "none";
  } catch (error) {
    p.img.title = String(error);
  } finally {
    p.inflight = false;
    if (p.again) {
      const again = p.againAnimate;
      p.again = p.againAnimate = false;
      refresh(p, undefined, again);
    }
  }
}

// Another view: every picture as it is, without a change to play.
function refreshAll() { for (const p of pictures.values()) refresh(p, undefined, false); }

// Several events at once (a request and the entry it shows) bring one new picture, not several.
// While a tap's picture is on its way, the newer one waits for it.
function refreshSoon(p) {
  if (p.holding) { p.stale = true; return; }
  if (tapped && p !== tapped) { deferred.add(p); return; }
  if (p.scheduled) return;
  p.scheduled = true;
  setTimeout(() => { p.scheduled = false; refresh(p); }, 0);
}

// While a tapped widget settles (from the tap until the picture after its own has arrived, at
// most a second), the others' new pictures wait: the browser's few connections go to it first.
let tapped = null;
const deferred = new Set();
let releaseTimer = null;

function releaseOthers() {
  tapped = null;
  clearTimeout(releaseTimer);
  for (const p of deferred) refreshSoon(p);
  deferred.clear();
}

async function tap(p, event) {
  if (view.time !== "now") { toast("Taps act on the widgets as they are now: set Time to Now"); return; }
  if (!p.points) return;
  const box = p.img.getBoundingClientRect();
  const x = (event.clientX - box.left) * p.points[0] / box.width;
  const y = (event.clientY - box.top) * p.points[1] / box.height;
  const body = Object.fromEntries(viewParameters(p.lock ? { mode: "vibrant" } : p.presentation ? { mode: "fullColor" } : {}).entries());
  body.redacted = view.redacted;
  body.kind = p.presentation ? "LiveActivity" : p.kind;
  if (p.presentation) body.presentation = p.presentation; else body.family = p.family;
  if (p.activity) body.activity = p.activity;
  body.at = [x, y];
  // Until the tap's own picture shows, no other replaces it.
  p.holding = true;
  tapped = p;
  clearTimeout(releaseTimer);
  releaseTimer = setTimeout(releaseOthers, 1000);
  try {
    const response = await fetch("/api/tap", {
      method: "POST", headers: { "Content-Type": "application/json", "X-Session-Token": token }, body: JSON.stringify(body),
    });
    if (!response.ok) { toast(await refusal(response)); releaseOthers(); return; }
    const answer = await response.json();
    if (p.presentation || !answer.intent) releaseOthers();
    if (answer.error) toast(answer.handedToApp === false ? "The app did not take it: " + answer.error : answer.error);
    else if (answer.url) toast("Opened " + answer.url);
    else if (!answer.action) toast("Nothing to tap there");
    if (!p.presentation && answer.intent) {
      // The toggle flipped and the widget pending, at once: the picture the tap left, then
      // whatever came after it.
      await showHeld(p, answer.version);
    }
  } finally {
    p.holding = false;
  }
  if (p.stale) { p.stale = false; refresh(p); }
}

function makePicture(key, kind, family, presentation, caption) {
  const figure = document.createElement("figure");
  const img = document.createElement("img");
  img.className = "picture";
  img.alt = caption;
  img.dataset.kind = kind;
  if (family) img.dataset.family = family;
  if (presentation) img.dataset.presentation = presentation;
  figure.append(img);
  const label = document.createElement("figcaption");
  label.textContent = caption;
  figure.append(label);
  const p = pictures.get(key) || { kind, family, presentation, version: 0 };
  p.img = img;
  p.url = null;
  p.points = null;
  img.addEventListener("click", (event) => tap(p, event));
  pictures.set(key, p);
  return figure;
}

function empty(text) {
  const div = document.createElement("div");
  div.className = "empty";
  div.textContent = text;
  return div;
}

// Drops the pictures whose key `drop` selects.
function dropPictures(drop) {
  for (const [key, p] of pictures) {
    if (!drop(key)) continue;
    if (p.url) URL.revokeObjectURL(p.url);
    pictures.delete(key);
  }
}

// Lays the screens out when what is placed changes, and the activities when they come and go;
// otherwise only the pictures change.
function build() {
  const activities = state.activities;
  const device = state.devices.find((d) => d.id === view.device);
  const hasIsland = !device || device.dynamicIsland;
  const island = hasIsland && activities.some((a) => a.island);
  const widgetShape = JSON.stringify(state.widgets.map((w) => [w.kind, w.family, w.name]));
  if (widgetShape !== structure) {
    structure = widgetShape;
    dropPictures((key) => !key.startsWith("activity/") && !key.startsWith("island/"));
    const home = $("home"), accessories = $("accessories");
    home.replaceChildren(); accessories.replaceChildren();
    // Small widgets first, so that two sit side by side, then medium and large.
    const order = ["systemSmall", "systemMedium", "systemLarge"];
    const widgets = [...state.widgets].sort((a, b) => order.indexOf(a.family) - order.indexOf(b.family));
    for (const w of widgets) {
      const figure = makePicture(w.kind + "/" + w.family, w.kind, w.family, null, w.name);
      const p = pictures.get(w.kind + "/" + w.family);
      Object.assign(p, { version: w.version, lock: w.screen === "lock" });
      (w.screen === "lock" ? accessories : home).append(figure);
      refresh(p);
    }
    if (!home.children.length) home.append(empty("No widget on the home screen"));
  }
  const activityShape = JSON.stringify([activities.map((a) => [a.id, a.phase === "ended"]), island, hasIsland]);
  if (activityShape !== activityStructure) {
    activityStructure = activityShape;
    dropPictures((key) => key.startsWith("activity/") || key.startsWith("island/"));
    const lockActivity = $("lock-activity"), islands = $("islands");
    lockActivity.replaceChildren(); islands.replaceChildren();
    // The lock screen stacks every activity the system keeps, newest first; the island shows the
    // newest live one.
    for (const [i, a] of activities.entries()) {
      const caption = a.phase === "ended" ? "Live Activity (ended)" : "Live Activity";
      const figure = makePicture("activity/" + a.id, "LiveActivity", null, "lockScreen", caption);
      Object.assign(pictures.get("activity/" + a.id), { activity: a.id, version: state.activityVersion });
      figure.dataset.activity = a.id;
      figure.dataset.order = String(i);
      lockActivity.append(figure);
      refresh(pictures.get("activity/" + a.id));
    }
    if (!activities.length) lockActivity.append(empty("No Live Activity"));
    if (island) {
      for (const name of presentations) {
        islands.append(makePicture("island/" + name, "LiveActivity", null, name, name));
        pictures.get("island/" + name).version = state.activityVersion;
        refresh(pictures.get("island/" + name));
      }
    } else if (!hasIsland) {
      islands.append(empty(`The ${device.name} has no Dynamic Island: its Live Activities show on the lock screen`));
    } else {
      islands.append(empty(activities.length ? "No live activity: an ended one leaves the Dynamic Island"
        : "No Live Activity: the app starts one while it plays"));
    }
  }
  for (const w of state.widgets) {
    const p = pictures.get(w.kind + "/" + w.family);
    if (!p) continue;
    p.img.dataset.entry = w.shown === null ? "" : String(w.shown);
    if (w.version > p.version) { p.version = w.version; refreshSoon(p); }
  }
  for (const p of pictures.values()) {
    if (p.presentation && state.activityVersion > p.version) { p.version = state.activityVersion; refreshSoon(p); }
  }
}

async function loadState() {
  const response = await fetch("/api/state?" + new URLSearchParams({ locale: view.locale }));
  if (!response.ok) return;
  state = await response.json();
  fillControls();
  build();
}

let stateTimer = null;
function loadStateSoon() {
  clearTimeout(stateTimer);
  stateTimer = setTimeout(loadState, 120);
}

function option(select, value, text) {
  const o = document.createElement("option");
  o.value = value;
  o.textContent = text;
  select.append(o);
}

function fillControls() {
  if ($("device").options.length) return;
  for (const d of state.devices) option($("device"), d.id, `${d.name} (${d.screen[0]}×${d.screen[1]})`);
  view.device = state.defaultDevice;
  $("device").value = view.device;
  for (const m of state.modes) option($("mode"), m, modeNames[m] || m);
  for (const c of state.dynamicTypes) option($("dynamicType"), c, c);
  $("dynamicType").value = view.dynamicType;
  $("reduceMotion").checked = view.reduceMotion;
  // A locale without texts of its own shows English texts in its calendar and numbers: said so.
  for (const l of state.locales) {
    option($("locale"), l.id, l.texts ? l.id : `${l.id}: texts in English, calendar and numbers of ${l.id}`);
  }
  // Redacting hides what a widget marks privacy-sensitive; where nothing is, the control says so.
  if (!state.marksPrivate) {
    $("redacted-note").textContent = " (nothing is marked private: no change)";
    $("redacted-label").title = "No placed widget marks anything privacy-sensitive, so redacting changes no picture";
  }
  const device = state.devices.find((d) => d.id === view.device);
  applyDevice(device);
  updateControls();
}

function applyDevice(device) {
  if (!device) return;
  for (const id of ["home", "lock"]) $(id).style.width = device.screen[0] + "px";
  // The home screen, the lock screen and the island's panel side by side, 24 apart.
  document.documentElement.style.setProperty("--screens-width", 3 * device.screen[0] + 24 + 2 * 24 + "px");
}

function updateControls() {
  $("tint-label").classList.toggle("disabled", view.mode !== "accented");
  $("tint").disabled = view.mode !== "accented";
  document.querySelector(".home").classList.toggle("dark", view.appearance === "dark");
  if (view.time === "at" && view.moment) $("moment").value = localInputValue(view.moment);
}

function localInputValue(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:` +
    `${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

function readControls() {
  const deviceChanged = view.device !== $("device").value;
  view.device = $("device").value;
  view.mode = $("mode").value;
  view.tint = $("tint").value;
  view.appearance = $("appearance").value;
  view.dynamicType = $("dynamicType").value;
  const localeChanged = view.locale !== $("locale").value;
  view.locale = $("locale").value;
  view.redacted = $("redacted").checked;
  view.reduceMotion = $("reduceMotion").checked;
  view.time = document.querySelector('input[name="time"]:checked').value;
  if (view.time === "at" && !view.moment) view.moment = new Date();
  if ($("moment").value && view.time === "at") view.moment = new Date($("moment").value);
  applyDevice(state.devices.find((d) => d.id === view.device));
  updateControls();
  if (localeChanged) { structure = ""; activityStructure = ""; loadState(); return; }
  // Another device may have no Dynamic Island.
  if (deviceChanged) build();
  refreshAll();
}

// Steps the moment to the next (or previous) entry date of any widget's timeline.
function step(direction) {
  const from = (view.time === "at" && view.moment ? view.moment : new Date()).getTime();
  const dates = [...new Set(state.widgets.flatMap((w) => w.entries))].map((d) => Date.parse(d)).sort((a, b) => a - b);
  const target = direction > 0 ? dates.find((d) => d > from) : dates.reverse().find((d) => d < from);
  if (target === undefined) { toast(direction > 0 ? "No later entry" : "No earlier entry"); return; }
  view.time = "at";
  view.moment = new Date(target);
  document.querySelector('input[name="time"][value="at"]').checked = true;
  updateControls();
  refreshAll();
}

function describe(e) {
  const what = e.kind ? `${e.kind}${e.family ? " " + e.family : ""}${e.presentation ? " " + e.presentation : ""}` : "";
  switch (e.event) {
    case "request": return [`request (${e.reason})`, `${what}: ${e.entries} entries`];
    case "show": return ["entry", `${what} shows entry ${e.entry}`];
    case "deferred": return ["deferred", `${what} until ${new Date(e.until).toLocaleTimeString()} (budget)`];
    case "tap": return ["tap", `${what}: ${e.intent || e.url || e.action || "nothing"}`];
    case "tapping": return ["tap", `${what}: handed to the app`];
    case "open": return ["open", `${what}: ${e.url}`];
    case "error": return ["error", `${what}: ${e.message}`];
    case "activity": return [`activity ${e.change}`, e.id];
    default: return [e.event, what];
  }
}

function log(e) {
  const item = document.createElement("li");
  item.className = "type-" + e.event;
  const time = document.createElement("time");
  time.dateTime = e.at;
  time.textContent = new Date(e.at).toLocaleTimeString([], { hour12: false });
  const [what, detail] = describe(e);
  const text = document.createElement("div");
  const strong = document.createElement("span");
  strong.className = "what";
  strong.textContent = what;
  const said = document.createElement("span");
  said.className = "detail";
  said.textContent = detail;
  text.append(strong, " ", said);
  item.append(time, text);
  const list = $("log");
  list.prepend(item);
  while (list.children.length > 300) list.lastChild.remove();
}

// The picture a tap left, held at `version`: shown pending once what is on its way is in, unless
// it shows already (the page is told of it while the app is asked, and answered with it after).
async function showHeld(p, version) {
  p.img.classList.add("pending");
  while (p.inflight) await new Promise((resolve) => setTimeout(resolve, 5));
  if (!p.holding || p.img.dataset.held === String(version)) return;
  p.knownAt = performance.now();
  await refresh(p, version);
}

function apply(e) {
  if (e.event === "tapping") {
    // A tap handed to the app: its picture, flipped and pending, shows while the app is asked.
    const p = pictures.get(e.kind + "/" + e.family);
    if (p && p.holding) showHeld(p, e.version);
    return;
  }
  if (e.event === "activity" || e.presentation) {
    for (const p of pictures.values()) {
      if (p.presentation && e.version > p.version) { p.version = e.version; p.knownAt = performance.now(); refreshSoon(p); }
    }
  } else {
    const p = pictures.get(e.kind + "/" + e.family);
    if (p && e.version > p.version) { p.version = e.version; p.knownAt = performance.now(); refreshSoon(p); }
  }
  loadStateSoon();
}

function listen() {
  const source = new EventSource("/api/events");
  source.onopen = () => {
    $("connection").textContent = "live";
    $("connection").classList.remove("lost");
    // The stream starts with the latest events again.
    $("log").replaceChildren();
    if (state) loadState();
  };
  source.onerror = () => {
    $("connection").textContent = "reconnecting";
    $("connection").classList.add("lost");
  };
  const hear = (message) => {
    const e = JSON.parse(message.data);
    log(e);
    if (state) apply(e);
    return e;
  };
  // What came before the stream opened is listed, not announced: only what happens while the
  // page listens is a toast.
  source.addEventListener("history", hear);
  source.onmessage = (message) => {
    const e = hear(message);
    if (e.event === "open") toast("Opened " + e.url);
  };
}

function tick() {
  const moment = view.time === "at" && view.moment ? view.moment : new Date();
  $("clock").textContent = moment.toLocaleTimeString(view.locale.replace("_", "-"), { hour: "numeric", minute: "2-digit" });
  if (view.time !== "now") return;
  for (const p of pictures.values()) if (p.timer && (!tapped || p === tapped)) refresh(p, undefined, false);
}

// How much the sticky header covers, for what stays in view below it.
const header = document.querySelector("header");
new ResizeObserver(() => document.documentElement.style.setProperty("--header-height", header.offsetHeight + "px"))
  .observe(header);
$("controls").addEventListener("change", readControls);
$("timeline-events").addEventListener("change", (event) => $("log").classList.toggle("quiet", !event.target.checked));
$("controls").addEventListener("submit", (event) => event.preventDefault());
$("next-entry").addEventListener("click", () => step(1));
$("previous-entry").addEventListener("click", () => step(-1));
setInterval(tick, 1000);
tick();
loadState();
listen();
