// The live page's speed in Debian's chromium, against a real serve on a store and bus of its own:
// the first load of the page (every picture shown) in a fresh tab, and the time from an app's
// publish (the `metronome-app publish` process started) to the page's new picture decoded.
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
  const latencies = [];
  for (let i = 0; i < 15; i++) {
    await page.evaluate(() => { window.arrivals = []; });
    const start = Date.now();
    await session.app("publish", "--bpm", String(100 + i), "--stopped", "--sample-presets");
    await page.waitForFunction(() => window.arrivals.length > 0, null, { timeout: 5000 });
    latencies.push((await page.evaluate(() => window.arrivals[0])) - start);
    await page.waitForTimeout(300);
  }
  console.log(`publish_to_picture ${median(latencies).toFixed(1)}`);
} finally {
  await browser.close();
  await session.stop();
}
