// The live page's speed in Debian's chromium, against a real serve on a store and bus of its own:
// the first load of the page (every picture shown) in a fresh tab, the time from an app's
// publish (the `metronome-app publish` process started) to the page's new picture decoded, and
// from a click on the play toggle to the picture of the app playing: with `metronome-app run`
// running, and with no app running, the bus starting one ($BUS_CONFIG_DIR/with-app.conf).
// running, and with no app running, the bus starting one ($BUS_CONFIG_DIR/with-app.conf); and from
// a click on the medium control's + to the picture of the new tempo (the extension's own intent).
// Prints one "name median" line per figure, in milliseconds.
import { createRequire } from "node:module";
import { PageSession, chromiumPath } from "../tests/browser/session.mjs";

const { chromium } = createRequire(new URL("../tests/browser/package.json", import.meta.url))("playwright-core");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const allPicturesShown = () => {
  const pictures = [...document.querySelectorAll("img.picture")];
  return pictures.length > 0 && pictures.every((img) => Number(img.dataset.loads || 0) >= 1);
};

const session = await new PageSession().start();
const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
try {
  const loads = [];
  for (let i = 0; i < 7; i++) {
    const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    const start = performance.now();
    await page.goto(session.url);
    await page.waitForFunction(allPicturesShown, null, { timeout: 15000, polling: 5 });
    loads.push(performance.now() - start);
    await context.close();
  }
  console.log(`first_load_cold_browser ${loads[0].toFixed(1)}`);
  console.log(`first_load ${median(loads.slice(1)).toFixed(1)}`);

  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(session.url);
  await page.waitForFunction(allPicturesShown, null, { timeout: 15000 });
  // The moment each new picture is in, taken in the page (the same clock as ours).
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemSmall"]';
  await page.evaluate((s) => {
    const img = document.querySelector(s);
    window.arrivals = [];
    new MutationObserver(() => window.arrivals.push(Date.now())).observe(img, {
      attributes: true, attributeFilter: ["data-loads"],
    });
  }, selector);
  const latencies = [], animations = [];
  for (let i = 0; i < 15; i++) {
    await page.evaluate(() => { window.arrivals = []; });
    const start = Date.now();
    await session.app("publish", "--bpm", String(100 + i), "--stopped", "--sample-presets");
    await page.waitForFunction(() => window.arrivals.length > 0, null, { timeout: 5000 });
    latencies.push((await page.evaluate(() => window.arrivals[0])) - start);
    // The new tempo comes as the change to it: from the event that told the page of the new
    // entry to the change's animated picture loaded and playing.
    const after = await page.$eval(selector, (img) => img.dataset.startedAfter);
    if (after !== undefined) animations.push(Number(after));
    await page.waitForTimeout(400);
  }
  console.log(`publish_to_picture ${median(latencies).toFixed(1)}`);
  console.log(`entry_to_animation ${animations.length ? median(animations).toFixed(1) : "none"}`);

  const tempo = await clicksToTempo(page, session, 9);
  console.log(`click_to_tempo ${median(tempo.own).toFixed(1)}`);
  console.log(`click_to_tempo_settled ${median(tempo.settled).toFixed(1)}`);

  await session.startApp();
  console.log(`click_to_playing ${median(await clicksToPlaying(page, session, 9)).toFixed(1)}`);
} finally {
  await browser.close();
  await session.stop();
}

// A click on the small control's play toggle to the picture of the app playing in the page: each
// play clicked and timed, then stopped; `beforeEach` readies each round.
async function clicksToPlaying(page, on, rounds, beforeEach = async () => {}) {
  const toggle = (a) => a.intent === "TogglePlaybackMetronomeWidgetIntent";
  return (await clicksToSettled(page, on, rounds, "systemSmall", toggle, toggle, beforeEach)).settled;
}

// A click on the medium control's + to the picture of the tempo it set (the tap's own picture,
// which shows it at once) and to the settled one: each + timed, then -.
async function clicksToTempo(page, on, rounds) {
  const by = (delta) => (a) => a.intent === "AdjustBPMMetronomeWidgetIntent" && a.parameters.delta === delta;
  return clicksToSettled(page, on, rounds, "systemMedium", by(1), by(-1));
}

// A click on a control of a control widget to the tap's own picture and to the settled picture
// after it (the one drawn from the state the tap left), timed; then a click on `undo`'s control,
// settled too. Both times of each round, as { own, settled }.
async function clicksToSettled(page, on, rounds, family, matches, undo, beforeEach = async () => {}) {
  const position = await on.controlAt(matches, "render", "MetronomeControlWidget", "--family", family);
  const undoPosition = await on.controlAt(undo, "render", "MetronomeControlWidget", "--family", family);
  const selector = `img[data-kind="MetronomeControlWidget"][data-family="${family}"]`;
  // The picture after the tap's own: the reload's, drawn from the app's new state.
  const settled = () => page.waitForFunction((s) => {
    const img = document.querySelector(s);
    return img.dataset.held && Number(img.dataset.version) > Number(img.dataset.held) && !img.classList.contains("pending");
  }, selector, { timeout: 10000, polling: 2 });
  // Timed in the page, from the click's event to the settled picture's arrival (the browser's
  // own work of delivering the click is left out).
  await page.evaluate((s) => {
    const img = document.querySelector(s);
    img.addEventListener("click", () => { window.clickedAt = performance.now(); }, { capture: true });
    new MutationObserver(() => {
      if (!window.ownAt && img.dataset.held && img.dataset.version === img.dataset.held) window.ownAt = performance.now();
      if (!window.settledAt && img.dataset.held && Number(img.dataset.version) > Number(img.dataset.held) &&
          !img.classList.contains("pending")) window.settledAt = performance.now();
    }).observe(img, { attributes: true, attributeFilter: ["data-loads"] });
  }, selector);
  const times = { own: [], settled: [] };
  for (let i = 0; i < rounds; i++) {
    await beforeEach();
    await page.evaluate((s) => {
      delete document.querySelector(s).dataset.held;
      window.settledAt = 0;
      window.ownAt = 0;
    }, selector);
    await page.locator(selector).click({ position });
    await settled();
    const [own, settledAt] = await page.evaluate(() => [window.ownAt - window.clickedAt, window.settledAt - window.clickedAt]);
    times.own.push(own);
    times.settled.push(settledAt);
    await page.evaluate((s) => { delete document.querySelector(s).dataset.held; }, selector);
    await page.locator(selector).click({ position: undoPosition });
    await settled();
    // Until the change to the undone picture has played and nothing more comes.
    await page.waitForTimeout(600);
  }
  return times;
}

// No app runs: the bus starts one for each click.
if (process.env.BUS_CONFIG_DIR) {
  const launching = await new PageSession().start({ busConfig: process.env.BUS_CONFIG_DIR + "/with-app.conf" });
  const chrome = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  try {
    const page = await chrome.newPage({ viewport: { width: 1400, height: 1000 } });
    await page.goto(launching.url);
    await page.waitForFunction(allPicturesShown, null, { timeout: 15000 });
    // Before each play, the app the bus started for the last one goes (as the system ends it).
    const noApp = async () => {
      const pid = await launching.appOnBus();
      if (pid === null) return;
      process.kill(pid, "SIGTERM");
      for (let i = 0; i < 200 && (await launching.appOnBus()) !== null; i++) await page.waitForTimeout(10);
    };
    console.log(`click_to_playing_launched ${median(await clicksToPlaying(page, launching, 5, noApp)).toFixed(1)}`);
    await noApp();
  } finally {
    await chrome.close();
    await launching.stop();
  }
}
