// The live page in Debian's chromium, against a real `serve` with its own store and bus.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { PageSession, chromiumPath, widgetsBinary } from "./session.mjs";

let session, browser, page;
const requested = [];

const allPicturesShown = () => {
  const pictures = [...document.querySelectorAll("img.picture")];
  return pictures.length > 0 && pictures.every((img) => Number(img.dataset.loads || 0) >= 1);
};

// The picture's load count, to wait for a new one.
const waitForNewPicture = (selector, loads, timeout = 5000) =>
  page.waitForFunction(([s, n]) => Number(document.querySelector(s).dataset.loads || 0) > n, [selector, loads], {
    timeout, polling: 20,
  });

// Until the picture asked after `version` shows: a picture the page asked for once an event newer
// than it came.
const waitForVersionAfter = (selector, version) =>
  page.waitForFunction(([s, v]) => Number(document.querySelector(s).dataset.version) > v, [selector, version], {
    timeout: 5000, polling: 20,
  });

// A tap on a control shows the picture it left first (pending, at the version its answer gives),
// and only then the new timeline's: until that one shows, asked later and no longer pending.
const waitForPictureAfterTap = (selector, tapVersion) =>
  page.waitForFunction(([s, v]) => {
    const img = document.querySelector(s);
    return Number(img.dataset.version) > v && !img.classList.contains("pending");
  }, [selector, tapVersion], { timeout: 5000, polling: 20 });

// Every picture `selector` shows from now on, as the page marks it once loaded: the version it was
// asked at, whether it shows the widget pending, and the changes played on it so far.
const watchPictures = (selector) => page.evaluate((s) => {
  const img = document.querySelector(s);
  window.watched ||= new Map();
  window.watched.get(s)?.observer.disconnect();
  const watch = { shown: [] };
  watch.observer = new MutationObserver(() => watch.shown.push({
    version: Number(img.dataset.version), pending: img.classList.contains("pending"),
    transitions: Number(img.dataset.transitions || 0), type: img.dataset.transitionType,
  }));
  watch.observer.observe(img, { attributes: true, attributeFilter: ["data-loads"] });
  window.watched.set(s, watch);
}, selector);
const picturesShown = (selector) => page.evaluate((s) => window.watched.get(s).shown, selector);

// Until `condition` (of what the test has seen) holds, looked at every 20 ms for at most 5 s.
const eventually = async (condition, what) => {
  for (let look = 0; look < 250 && !condition(); look++) await page.waitForTimeout(20);
  assert.ok(condition(), what);
};

before(async () => {
  session = await new PageSession().start();
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  page.on("request", (request) => requested.push(request.url()));
  await page.goto(session.url);
  await page.waitForFunction(allPicturesShown, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await session?.stop();
});

test("the page shows every placed widget and the Live Activity, from nothing but itself", async () => {
  const state = JSON.parse(await (await fetch(session.url + "api/state")).text());
  assert.ok(state.widgets.length >= 8);
  for (const w of state.widgets) {
    const img = page.locator(`img[data-kind="${w.kind}"][data-family="${w.family}"]`);
    assert.equal(await img.count(), 1, `${w.kind} ${w.family}`);
    const width = await img.evaluate((e) => e.naturalWidth);
    assert.ok(width > 0, `${w.kind} ${w.family} has a picture`);
  }
  for (const presentation of ["lockScreen", "expanded", "compact", "minimal"]) {
    assert.equal(await page.locator(`img[data-kind="LiveActivity"][data-presentation="${presentation}"]`).count(), 1);
  }
  // A picture is drawn at the device's scale: three pixels a point on the default iPhone.
  const [natural, shown] = await page.$eval('img[data-kind="MetronomeControlWidget"][data-family="systemMedium"]',
    (img) => [img.naturalWidth, img.getBoundingClientRect().width]);
  assert.equal(natural, shown * 3);
  const foreign = requested.filter((url) => !url.startsWith(session.url) && !url.startsWith("blob:"));
  assert.deepEqual(foreign, []);
  // The controls say what they do: which locales have texts of their own, and that redacting
  // changes nothing where nothing is marked private.
  const locales = await page.$$eval("#locale option", (options) => Object.fromEntries(options.map((o) => [o.value, o.textContent])));
  assert.equal(locales.de, "de");
  assert.match(locales.ja, /texts in English, calendar and numbers of ja/);
  assert.match(await page.locator("#redacted-label").innerText(), /nothing is marked private/);
});

test("the page fits a phone and a wide screen: no sideways scrolling, every picture whole, screens side by side where they fit", async () => {
  for (const width of [390, 1440]) {
    const narrow = await browser.newPage({ viewport: { width, height: 900 } });
    try {
      await narrow.goto(session.url);
      await narrow.waitForFunction(allPicturesShown, null, { timeout: 15000 });
      const seen = await narrow.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth,
        // Each picture inside the window and inside its screen, at its own proportions.
        cut: [...document.querySelectorAll("img.picture")].filter((img) => {
          const r = img.getBoundingClientRect();
          const screen = img.closest(".wallpaper, .islands").getBoundingClientRect();
          const proportion = img.naturalWidth / img.naturalHeight;
          return r.left < 0 || r.right > innerWidth || r.left < screen.left - 0.5 || r.right > screen.right + 0.5 ||
            Math.abs(r.width / r.height / proportion - 1) > 0.02;
        }).map((img) => `${img.dataset.kind} ${img.dataset.family || img.dataset.presentation}`),
        tops: [...document.querySelectorAll(".screen")].map((s) => Math.round(s.getBoundingClientRect().top)),
      }));
      assert.ok(seen.scrollWidth <= width, `${width} px: the page is ${seen.scrollWidth} px wide`);
      assert.deepEqual(seen.cut, [], `${width} px`);
      if (width === 1440) assert.equal(new Set(seen.tops).size, 1, `the three screens side by side: ${seen.tops}`);
    } finally {
      await narrow.close();
    }
  }
});

test("a click on the control widget's + raises the tempo in the store and the new picture arrives", async () => {
  // Where the + is, as the host lays the widget out.
  const plus = await session.controlAt((a) => a.intent === "AdjustBPMMetronomeWidgetIntent" && a.parameters.delta === 1,
    "render", "MetronomeControlWidget", "--family", "systemMedium");
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemMedium"]';
  const [before, transitions] = await page.$eval(selector,
    (img) => [img.dataset.picture, Number(img.dataset.transitions || 0)]);
  await watchPictures(selector);
  const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"));
  await page.locator(selector).click({ position: plus });
  const answer = await (await answered).json();
  // The tap's own picture, pending, comes first; the new tempo's after it.
  await waitForPictureAfterTap(selector, answer.version);
  const snapshot = JSON.parse(await session.app("dump")).find((entry) => entry.key === "metronome.widget.snapshot");
  assert.equal(JSON.parse(snapshot.value).bpm, 121);
  assert.match(await page.locator("#log").innerText(), /AdjustBPMMetronomeWidgetIntent/);
  // The new tempo came as the change to it, an animated picture from the host, played once...
  const shown = await picturesShown(selector);
  assert.equal(shown.find((s) => s.version === answer.version)?.pending, true, JSON.stringify(shown));
  const after = shown.findIndex((s) => s.version > answer.version && !s.pending);
  assert.ok(after >= 0 && shown[after].transitions > (after > 0 ? shown[after - 1].transitions : transitions),
    JSON.stringify(shown));
  assert.equal(shown[after].type, "image/apng");
  // ...which ends on the picture itself, pixel for pixel (as the browser decodes both): the change
  // and the picture asked at the one version the page shows.
  const [frames, same] = await page.$eval(selector, async (img, before) => {
    const version = img.dataset.version;
    const ask = async (extra) => {
      const response = await fetch("/api/picture?" + viewParameters({
        kind: img.dataset.kind, family: img.dataset.family, v: version, ...extra,
      }));
      return new ImageDecoder({ data: await response.arrayBuffer(), type: "image/png" });
    };
    const pixels = async (decoder, index) => {
      const { image } = await decoder.decode({ frameIndex: index });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      image.close();
      return context.getImageData(0, 0, canvas.width, canvas.height).data;
    };
    const change = await ask({ from: before });
    await change.tracks.ready;
    const count = change.tracks.selectedTrack.frameCount;
    const still = await ask({});
    const a = await pixels(change, count - 1), b = await pixels(still, 0);
    return [count, a.length === b.length && a.length > 0 && a.every((v, i) => v === b[i])];
  }, before);
  assert.equal(frames, 12);
  assert.ok(same, "the change ends on the new picture");
});

test("with the app running, a click on play plays: the toggle shows flipped at once, then the app's state", async () => {
  await session.startApp();
  const toggle = await session.controlAt((a) => a.intent === "TogglePlaybackMetronomeWidgetIntent",
    "render", "MetronomeControlWidget", "--family", "systemSmall");
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemSmall"]';
  await watchPictures(selector);
  const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"));
  await page.locator(selector).click({ position: toggle });
  const answer = await (await answered).json();
  assert.equal(answer.handedToApp, true, JSON.stringify(answer));
  // The picture the tap left (flipped, pending) is shown, however soon the reload came...
  await page.waitForFunction(([s, v]) => document.querySelector(s).dataset.held === String(v),
    [selector, answer.version], { timeout: 5000, polling: 10 });
  // The toggle is replaced, as its identity says: the change to the tap's picture plays.
  assert.ok(Number(await page.$eval(selector, (img) => img.dataset.transitions || 0)) >= 1);
  // ...then the app's new state: playing, no longer pending.
  await waitForPictureAfterTap(selector, answer.version);
  const shown = await picturesShown(selector);
  assert.equal(shown.find((s) => s.version === answer.version)?.pending, true, JSON.stringify(shown));
  const snapshot = JSON.parse(await session.app("dump")).find((entry) => entry.key === "metronome.widget.snapshot");
  assert.equal(JSON.parse(snapshot.value).isPlaying, true);
  const state = JSON.parse(await (await fetch(session.url + "api/state")).text());
  assert.equal(state.widgets.find((w) => w.kind === "MetronomeControlWidget" && w.family === "systemSmall").pending, false);
});

test("with the app running, every other play control on the page plays and stops it", async () => {
  // Where a control is, as the host lays it out: the first node running `intent`.
  const where = (intent, ...render) => session.controlAt((a) => a.intent === intent, ...render);
  const playing = async () => {
    const snapshot = JSON.parse(await session.app("dump")).find((entry) => entry.key === "metronome.widget.snapshot");
    return JSON.parse(snapshot.value).isPlaying;
  };
  const controls = [
    ['img[data-kind="MetronomeControlWidget"][data-family="systemMedium"]',
      await where("TogglePlaybackMetronomeWidgetIntent", "render", "MetronomeControlWidget", "--family", "systemMedium")],
    ['img[data-kind="MetronomeLockScreenWidget"][data-family="accessoryCircular"]',
      await where("TogglePlaybackMetronomeWidgetIntent", "render", "MetronomeLockScreenWidget", "--family", "accessoryCircular")],
    ['img[data-kind="MetronomePresetsWidget"][data-family="systemMedium"]',
      await where("TogglePresetPlaybackMetronomeWidgetIntent", "render", "MetronomePresetsWidget", "--family", "systemMedium")],
    ['#lock-activity img[data-presentation="lockScreen"]',
      await where("ToggleMetronomeLiveActivityIntent", "activity", "render", "--presentation", "lockScreen")],
  ];
  const until = async (state) => {
    for (let wait = 0; wait < 100 && (await playing()) !== state; wait++) await page.waitForTimeout(20);
    return playing();
  };
  for (const [selector, position] of controls) {
    // Each from stopped: a click plays, the next stops.
    session.running.stdin.write('{"stop":true}\n');
    assert.equal(await until(false), false);
    for (const state of [true, false]) {
      const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"));
      await page.locator(selector).first().click({ position });
      const answer = await (await answered).json();
      assert.equal(answer.handedToApp, true, `${selector}: ${JSON.stringify(answer)}`);
      assert.equal(await until(state), state, selector);
    }
  }
  // Left playing, as the tests after it find the page.
  session.running.stdin.write('{"play":true}\n');
  assert.equal(await until(true), true);
});

test("with the app not answering, a click on play shows the flipped toggle at once, says the app did not take it, and the app never plays it later", async () => {
  const snapshot = async () =>
    JSON.parse(JSON.parse(await session.app("dump")).find((entry) => entry.key === "metronome.widget.snapshot").value);
  const wasPlaying = (await snapshot()).isPlaying;
  const toggle = await session.controlAt((a) => a.intent === "TogglePlaybackMetronomeWidgetIntent",
    "render", "MetronomeControlWidget", "--family", "systemSmall");
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemSmall"]';
  session.running.kill("SIGSTOP");
  try {
    let answeredAt = 0;
    const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"))
      .then(async (response) => { answeredAt = Date.now(); return response.json(); });
    const heldBefore = await page.$eval(selector, (img) => img.dataset.held || "");
    await page.locator(selector).click({ position: toggle });
    // The tap's own picture (flipped, pending) while the app is asked, before its answer.
    await page.waitForFunction(([s, h]) => {
      const img = document.querySelector(s);
      return img.dataset.held && img.dataset.held !== h && img.classList.contains("pending");
    }, [selector, heldBefore], { timeout: 5000, polling: 10 });
    const shownAt = Date.now();
    const answer = await answered;
    assert.ok(shownAt < answeredAt, `shown ${answeredAt - shownAt} ms before the answer`);
    assert.equal(answer.handedToApp, false, JSON.stringify(answer));
    assert.match(answer.error, /did not answer/);
  } finally {
    session.running.kill("SIGCONT");
  }
  // Woken, the app does not perform what the host gave up on.
  await page.waitForTimeout(500);
  assert.equal((await snapshot()).isPlaying, wasPlaying);
});

test("the lock screen stacks every activity the system keeps, newest first; the island shows the newest live one", async () => {
  const lockScreen = 'img[data-kind="LiveActivity"][data-presentation="lockScreen"]';
  const before = await page.locator(lockScreen).count();
  const id = (await session.app("activity", "start", "--session", "second", "--state", JSON.stringify({
    bpm: 90, isPlaying: false, timeSignatureTop: 3, timeSignatureBottom: 4, accents: ["hardDownbeat", "beat", "beat"],
    dailyTotalFrozenSeconds: 60,
  }))).trim();
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [lockScreen, before + 1], { timeout: 5000 });
  assert.equal(await page.locator("#lock-activity figure").first().getAttribute("data-activity"), id);
  assert.equal(await page.locator('img[data-kind="LiveActivity"][data-presentation="compact"]').count(), 1);
  await session.app("activity", "end", id, "--dismissal", "immediate");
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [lockScreen, before], { timeout: 5000 });
});

test("the Live Activity is drawn as the lock screen draws it, whatever the home screen's mode; the iPhone SE has no island", async () => {
  const since = requested.length;
  const presentations = await page.$$eval('img[data-kind="LiveActivity"]', (imgs) => imgs.map((img) => img.dataset.presentation));
  await page.selectOption("#mode", "accented");
  // Every Live Activity picture asked again in the accented view (the one with a tint).
  const asked = () => requested.slice(since)
    .filter((url) => url.includes("/api/picture") && url.includes("kind=LiveActivity") && url.includes("tint="));
  await eventually(() => presentations.every((p) => asked().some((url) => url.includes("presentation=" + p))),
    `each of ${presentations} asked again`);
  for (const url of asked()) assert.match(url, /mode=fullColor/, url);
  await page.selectOption("#mode", "fullColor");

  await page.selectOption("#device", "iphone-se");
  await page.waitForFunction(() => document.querySelector("#islands").textContent.includes("no Dynamic Island"), null,
    { timeout: 5000 });
  assert.equal(await page.locator('#islands img').count(), 0);
  assert.ok(await page.locator('#lock-activity img[data-presentation="lockScreen"]').count() >= 1);
  const refused = await page.request.get(session.url + "api/picture?kind=LiveActivity&presentation=compact&device=iphone-se");
  assert.equal(refused.status(), 400);
  assert.match((await refused.json()).error, /no Dynamic Island/);
  await page.selectOption("#device", "iphone-15-pro");
  await page.waitForFunction(() => document.querySelectorAll("#islands img").length === 3, null, { timeout: 5000 });
});

test("a publish from another process reaches the page", async () => {
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemSmall"]';
  // Not any new picture (another view's may be on its way): one asked after the publish's reload.
  const version = await page.$eval(selector, (img) => Number(img.dataset.version));
  await session.app("publish", "--bpm", "150", "--stopped", "--sample-presets");
  await waitForVersionAfter(selector, version);
  // The log shows the timeline requests only when asked to.
  assert.doesNotMatch(await page.locator("#log").innerText(), /request \(reload\)/);
  await page.locator("#timeline-events").check();
  assert.match(await page.locator("#log").innerText(), /request \(reload\)/);
  await page.locator("#timeline-events").uncheck();
});

test("a running timer is redrawn every second", async () => {
  const selector = 'img[data-kind="LiveActivity"][data-presentation="lockScreen"]';
  await page.waitForFunction((s) => document.querySelector(s)?.dataset.timer === "running", selector, { timeout: 5000 });
  const before = await page.$eval(selector, (img) => [Number(img.dataset.loads), img.src]);
  await waitForNewPicture(selector, before[0] + 1, 5000);
  assert.notEqual(await page.$eval(selector, (img) => img.src), before[1]);
});

test("requests from another site, or taps without the page's token, are refused", async () => {
  const state = await page.request.get(session.url + "api/state", { headers: { Origin: "http://evil.example" } });
  assert.equal(state.status(), 403);
  const rebinding = await page.request.get(session.url, { headers: { Host: "evil.example:8765" } });
  assert.equal(rebinding.status(), 403);
  const tap = await page.request.post(session.url + "api/tap", {
    data: { kind: "MetronomeControlWidget", family: "systemMedium", at: [80, 110] },
  });
  assert.equal(tap.status(), 403);
  const file = await page.request.get(session.url + "../../etc/passwd");
  assert.equal(file.status(), 404);
});

test("a page of another site, or of another port of this machine, cannot load the page's pictures", async () => {
  // A site of its own on a free loopback port, whose page embeds a picture of the live page.
  const picture = session.url + "api/picture?kind=MetronomeControlWidget&family=systemMedium";
  const other = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(`<!doctype html><img id="probe" src="${picture}">`);
  });
  await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
  const embedding = await browser.newPage();
  try {
    const port = other.address().port;
    // localhost is another site than 127.0.0.1; 127.0.0.1 on another port is the same site.
    for (const origin of [`http://localhost:${port}/`, `http://127.0.0.1:${port}/`]) {
      await embedding.goto(origin);
      const loaded = await embedding.waitForFunction(() => {
        const img = document.querySelector("#probe");
        return img.complete ? { width: img.naturalWidth } : null;
      }, null, { timeout: 5000 });
      assert.equal((await loaded.jsonValue()).width, 0, `${origin} loaded the picture`);
    }
  } finally {
    await embedding.close();
    other.close();
  }
  // The page's own pictures still load.
  assert.ok(await page.$eval('img[data-kind="MetronomeControlWidget"][data-family="systemMedium"]', (img) => img.naturalWidth > 0));
});

test("off loopback the page opens only from the address with its key, kept as a cookie no script reads, over HTTP and HTTPS", async () => {
  const dir = mkdtempSync(join(tmpdir(), "metronome-keyed-"));
  const certificate = join(dir, "cert.pem"), key = join(dir, "key.pem");
  await promisify(execFile)("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
    "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1"]);
  // The browser trusts no certificate made here; it is told to go on regardless.
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  try {
    for (const tls of [false, true]) {
      const args = ["serve", "--port", "0", "--host", "0.0.0.0", "--allow-host", "127.0.0.1"];
      if (tls) args.push("--tls-cert", certificate, "--tls-key", key);
      const serve = spawn(widgetsBinary, args, { env: session.env, stdio: ["ignore", "pipe", "ignore"] });
      try {
        const printed = await new Promise((resolve, reject) => {
          createInterface({ input: serve.stdout }).once("line", resolve);
          serve.once("exit", () => reject(new Error("serve ended")));
        });
        const keyed = new URL(printed.replace("0.0.0.0", "127.0.0.1"));
        assert.equal(keyed.protocol, tls ? "https:" : "http:");
        assert.match(keyed.searchParams.get("key"), /^[0-9a-f]{32}$/);
        const bare = keyed.origin + "/";
        const tab = await context.newPage();
        try {
          assert.equal((await tab.goto(bare)).status(), 403);
          await tab.goto(keyed.href);
          // Sent on without the key: neither the address bar nor the history keeps it.
          assert.equal(tab.url(), bare);
          await tab.waitForFunction(allPicturesShown, null, { timeout: 15000 });
          assert.equal(await tab.evaluate(() => document.cookie), "");
          assert.equal(await tab.evaluate(async () => (await fetch("/api/state")).status), 200);
          const cookies = await context.cookies(bare);
          assert.equal(cookies.length, 1);
          assert.equal(cookies[0].httpOnly, true);
          assert.equal(cookies[0].sameSite, "Strict");
          assert.equal(cookies[0].secure, tls);
        } finally {
          await tab.close();
        }
        await context.clearCookies();
      } finally {
        serve.kill("SIGTERM");
      }
    }
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test("with Reduce motion set, a change is asked for as a crossfade", async () => {
  const plus = await session.controlAt((a) => a.intent === "AdjustBPMMetronomeWidgetIntent" && a.parameters.delta === 1,
    "render", "MetronomeControlWidget", "--family", "systemMedium");
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemMedium"]';
  await page.locator("#reduceMotion").check();
  const count = await page.$eval(selector, (img) => Number(img.dataset.transitions || 0));
  const since = requested.length;
  const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"));
  await page.locator(selector).click({ position: plus });
  const answer = await (await answered).json();
  // Both changes, to the tap's picture and to the new tempo's, before the setting goes back.
  await waitForPictureAfterTap(selector, answer.version);
  assert.ok(await page.$eval(selector, (img) => Number(img.dataset.transitions || 0)) >= count + 2);
  const changes = requested.slice(since).filter((url) => url.includes("/api/picture?") && url.includes("from="));
  assert.ok(changes.length >= 2, "a crossfade was asked for");
  for (const url of changes) assert.match(url, /reduceMotion=true/, url);
  await page.locator("#reduceMotion").uncheck();
});

test("a page opened later lists what came before in its log, at the time it happened, and announces only what comes after", async () => {
  const selector = 'img[data-kind="MetronomeControlWidget"][data-family="systemSmall"]';
  // The widget's corner, outside its controls: its link opens.
  const corner = { x: 6, y: 6 };
  const answered = page.waitForResponse((response) => response.url().endsWith("/api/tap"));
  await page.locator(selector).click({ position: corner });
  const { url } = await (await answered).json();
  assert.match(url, /^metronome:\/\//);
  const logged = (u) => document.querySelector("#log li.type-open")?.textContent.includes(u);
  await page.waitForFunction(logged, url, { timeout: 5000 });
  const when = await page.$eval("#log li.type-open time", (time) => [time.dateTime, time.textContent]);

  const later = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  try {
    await later.goto(session.url);
    await later.waitForFunction(logged, url, { timeout: 5000 });
    assert.deepEqual(await later.$eval("#log li.type-open time", (time) => [time.dateTime, time.textContent]), when);
    assert.equal(await later.locator("#toast").textContent(), "");
    assert.equal(await later.locator("#toast.shown").count(), 0);
    // What happens once it is open is announced, a tap on another page's widget too.
    await page.locator(selector).click({ position: corner });
    await later.waitForFunction((u) => document.querySelector("#toast.shown")?.textContent === "Opened " + u, url,
      { timeout: 5000 });
  } finally {
    await later.close();
  }
});

test("at 1440 px and wider the event log is beside the screens, in view without scrolling, and stays so as they scroll", async () => {
  for (const [width, height] of [[1440, 900], [1920, 1080]]) {
    const wide = await browser.newPage({ viewport: { width, height } });
    try {
      await wide.goto(session.url);
      await wide.waitForFunction(allPicturesShown, null, { timeout: 15000 });
      // The taps of the tests before are in its log.
      await wide.waitForFunction(() => document.querySelector("#log li.type-tap"), null, { timeout: 5000 });
      const seen = () => wide.evaluate(() => {
        const box = (element) => {
          const { left, right, top, bottom, width } = element.getBoundingClientRect();
          return { left, right, top, bottom, width };
        };
        const screens = [...document.querySelectorAll(".screen")].map(box);
        return {
          log: box(document.querySelector(".log")),
          newest: box(document.querySelector("#log li.type-tap")),
          screensRight: Math.max(...screens.map((s) => s.right)),
          tops: screens.map((s) => Math.round(s.top)),
          scrollWidth: document.documentElement.scrollWidth,
        };
      });
      const atTop = await seen();
      assert.equal(new Set(atTop.tops).size, 1, `${width} px: the three screens side by side: ${atTop.tops}`);
      assert.ok(atTop.log.left >= atTop.screensRight, `${width} px: the log at ${atTop.log.left}, the screens to ${atTop.screensRight}`);
      assert.ok(atTop.log.width >= 160 && atTop.log.right <= width && atTop.scrollWidth <= width, `${width} px: ${JSON.stringify(atTop.log)}`);
      assert.ok(atTop.newest.top >= 0 && atTop.newest.bottom <= height, `${width} px: the newest tap is at ${atTop.newest.top}`);
      await wide.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      assert.ok(await wide.evaluate(() => scrollY > 0), `${width} px: the screens are taller than the window`);
      const scrolled = await seen();
      assert.ok(scrolled.newest.top >= 0 && scrolled.newest.bottom <= height, `${width} px, scrolled: the newest tap is at ${scrolled.newest.top}`);
      // The widest iPhone without an island says so in a panel no wider than an island's: all
      // still fits.
      await wide.evaluate(() => window.scrollTo(0, 0));
      await wide.selectOption("#device", "iphone-11");
      await wide.waitForFunction(() => document.querySelector("#islands").textContent.includes("iPhone 11 has no Dynamic Island"),
        null, { timeout: 5000 });
      const other = await seen();
      assert.equal(new Set(other.tops).size, 1, `${width} px, iPhone 11: the three screens side by side: ${other.tops}`);
      assert.ok(other.log.left >= other.screensRight && other.scrollWidth <= width, `${width} px, iPhone 11: ${JSON.stringify(other)}`);
    } finally {
      await wide.close();
    }
  }
});
