// The page server under load, against a real `metronome-widgets serve` on a store of its own, in
// three rounds, each on a serve of its own so that one round's memory or connections are not the
// next one's:
//   1. how fast a cached picture comes back on a kept-alive connection; then with 200 open event
//      streams and 500 slow clients from the same address (each sends a byte of its request every
//      5 s; one the server closes comes back at the next byte): how fast the page and a picture
//      answer fresh clients (median and p99, over longer than the deadline for a request's
//      headers), how long an app's publish takes to reach a fresh event stream, what a request
//      with 40,000 headers costs the process, and how long SIGTERM takes to end it all (under
//      such a crowd an answer does not keep its connection alive, so the kept-alive figure is
//      taken before it comes);
//   2. 900 clients that ask for a picture and never read it (and 900 that ask for it 40 times
//      over on their connection): the process's memory before, at its peak and once they closed;
//   3. 20 taps at once handed to an app that hangs (stopped, still holding its name on the bus),
//      three times over: how fast a picture answers meanwhile, and how long the taps wait.
// Run on a session bus of its own (dbus-run-session), so that the publish reaches serve and the
// hung app is the only one. Every loop is bounded in count and time; it ends by itself.
// Prints one "name value" line per figure (milliseconds, or megabytes or kilobytes for memory).
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

const root = new URL("..", import.meta.url).pathname;
const widgets = join(root, "build/host/metronome-widgets");
const app = join(root, "build/app/metronome-app");
const run = promisify(execFile);
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const p99 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(values.length * 0.99) - 1)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const dir = mkdtempSync(join(tmpdir(), "server-bench-"));
const env = { ...process.env, METRONOME_APP_GROUP_DIR: join(dir, "store"), METRONOME_STATE_DIR: join(dir, "state") };
await run(app, ["onboarding", "done"], { env });
await run(app, ["publish", "--bpm", "120", "--stopped", "--sample-presets"], { env });
const picture = "/api/picture?kind=MetronomeControlWidget&family=systemMedium";
const children = [];
// However this ends (an error thrown in a callback among them), no serve or app outlives it.
process.on("exit", () => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  rmSync(dir, { recursive: true, force: true });
});

// A serve of its own; resolves with its process and port once it listens.
async function startServe() {
  const serve = spawn(widgets, ["serve", "--port", "0"], { env, stdio: ["ignore", "pipe", "ignore"] });
  children.push(serve);
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: serve.stdout }).once("line", resolve);
    serve.once("exit", () => reject(new Error("serve ended before it gave its address")));
  });
  return { serve, port: Number(new URL(line.trim()).port) };
}

const statusOf = (pid) => readFileSync(`/proc/${pid}/status`, "utf8");
const rssKB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(statusOf(pid))[1]);
const peakKB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(statusOf(pid))[1]);
const mb = (kb) => (kb / 1024).toFixed(1);

// One request on a connection of its own (or `agent`'s); resolves with the time to the whole
// answer and its status.
const timed = (port, path, { agent = false, method = "GET", headers = {}, body } = {}) =>
  new Promise((resolve, reject) => {
    const start = performance.now();
    const request = http.request({ host: "127.0.0.1", port, path, agent, method, headers }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => (text += chunk));
      response.on("end", () => resolve({ ms: performance.now() - start, status: response.statusCode, text }));
    });
    request.on("error", reject);
    // Bounded: a request the server never answers fails after 5 s.
    request.setTimeout(5000, () => request.destroy(new Error("no answer in 5 s")));
    request.end(body);
  });
const timedGet = async (port, path, agent = false) => (await timed(port, path, { agent })).ms;

async function underLoad() {
  const { serve, port } = await startServe();
  // A cached picture again and again on one kept-alive connection.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  await timedGet(port, picture, agent);
  const again = [];
  for (let i = 0; i < 50; i++) again.push(await timedGet(port, picture, agent));
  console.log(`kept_alive_picture ${median(again).toFixed(2)}`);
  agent.destroy();

  // 200 event streams that stay open.
  const streams = [];
  for (let i = 0; i < 200; i++) {
    const stream = http.get({ host: "127.0.0.1", port, path: "/api/events", agent: false }, (r) => r.resume());
    stream.on("error", () => {});
    streams.push(stream);
  }
  // 500 slow clients from this one address: a byte of the request every 5 s; those the server
  // closes are opened again at the next byte, so that 500 keep trying.
  const request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  let cut = 0;
  const slow = [];
  const open = (i) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.sent = 0;
    socket.on("error", () => {});
    socket.on("close", () => cut++);
    slow[i] = socket;
  };
  for (let i = 0; i < 500; i++) open(i);
  const drip = setInterval(() => {
    for (let i = 0; i < slow.length; i++) {
      if (slow[i].destroyed || slow[i].closed) open(i);
      slow[i].write(request[slow[i].sent++ % request.length]);
    }
  }, 5000);
  await sleep(1500);

  // Fresh clients, one request every 50 ms for 12 s: longer than the headers' deadline, so that
  // the slow clients are cut and come back meanwhile.
  // One that fails, or is not answered 200, counts as never answered (99,999 ms).
  let failed = 0;
  const attempt = async (path) => {
    try {
      const answer = await timed(port, path);
      if (answer.status === 200) return answer.ms;
    } catch {}
    failed++;
    return 99999;
  };
  const pages = [], pictures = [];
  const until = performance.now() + 12000;
  while (performance.now() < until) {
    pages.push(await attempt("/"));
    pictures.push(await attempt(picture));
    await sleep(50);
  }
  console.log(`loaded_page ${median(pages).toFixed(2)}`);
  console.log(`loaded_page_p99 ${p99(pages).toFixed(2)}`);
  console.log(`loaded_picture ${median(pictures).toFixed(2)}`);
  console.log(`loaded_picture_p99 ${p99(pictures).toFixed(2)}`);
  console.log(`loaded_samples ${pictures.length}`);
  console.log(`loaded_failed ${failed}`);
  console.log(`slow_clients_cut ${cut}`);

  // A publish to a fresh event stream: from the publish process's start to the event's arrival.
  const arrivals = [];
  for (let i = 0; i < 5; i++) {
    const arrived = await new Promise((resolve, reject) => {
      let start = null;
      const stream = http.get({ host: "127.0.0.1", port, path: "/api/events", agent: false }, (response) => {
        response.setEncoding("utf8");
        response.on("data", (text) => {
          if (start !== null && text.includes('"event":"show"')) {
            resolve(performance.now() - start);
            stream.destroy();
          }
        });
        setTimeout(() => {
          start = performance.now();
          run(app, ["publish", "--bpm", String(100 + i)], { env }).catch(reject);
        }, 200);
      });
      stream.on("error", () => {});
      setTimeout(() => reject(new Error("no event within 5 s")), 5000);
    });
    arrivals.push(arrived);
  }
  console.log(`loaded_publish_to_stream ${median(arrivals).toFixed(1)}`);

  // 40,000 headers: refused, and the process barely grows.
  const before = rssKB(serve.pid);
  const refused = await new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      let headers = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      for (let i = 0; i < 40000; i++) headers += `X-Header-${i}: ${i}\r\n`;
      socket.write(headers + "\r\n");
    });
    let answer = "";
    socket.on("data", (chunk) => (answer += chunk));
    socket.on("error", () => {});
    // The status code, or 0 when the connection was closed without one.
    socket.on("close", () => resolve(Number((/^HTTP\/1\.1 (\d+)/.exec(answer) || [0, 0])[1])));
  });
  console.log(`many_headers_status ${refused}`);
  console.log(`many_headers_growth_kb ${rssKB(serve.pid) - before}`);

  // SIGTERM with every client still there.
  const start = performance.now();
  const ended = new Promise((resolve) => serve.on("exit", resolve));
  serve.kill("SIGTERM");
  await ended;
  console.log(`sigterm_to_exit ${(performance.now() - start).toFixed(1)}`);
  clearInterval(drip);
  for (const s of slow) s.destroy();
  for (const s of streams) s.destroy();
}

// `count` clients that each send `requests` requests for the picture at once and never read an
// answer: the process's memory before they come, at its peak, and once they have closed.
async function neverReading(count, requests) {
  const { serve, port } = await startServe();
  // The picture drawn and the process settled before it is measured.
  for (let i = 0; i < 5; i++) await timedGet(port, picture);
  await sleep(500);
  const start = rssKB(serve.pid);
  const text = `GET ${picture} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`.repeat(requests);
  const clients = [];
  await Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      socket.pause();
      socket.write(text);
      resolve();
    });
    socket.on("error", resolve);
    clients.push(socket);
  })));
  let peak = start;
  for (let i = 0; i < 60; i++) {
    await sleep(50);
    peak = Math.max(peak, rssKB(serve.pid));
  }
  peak = Math.max(peak, peakKB(serve.pid));
  for (const socket of clients) socket.destroy();
  // Back once the server has seen them all go.
  let after = rssKB(serve.pid);
  for (let i = 0; i < 50 && after > start + 1024; i++) {
    await sleep(100);
    after = rssKB(serve.pid);
  }
  serve.kill("SIGTERM");
  await new Promise((resolve) => serve.once("exit", resolve));
  return { start, peak, after };
}

// Three times 20 taps at once on the small control's play toggle, handed to an app that hangs:
// meanwhile a picture is asked for again and again on fresh connections.
async function hungApp() {
  const hung = spawn(app, ["run", "--no-input"], { env, stdio: ["ignore", "pipe", "ignore"] });
  children.push(hung);
  await new Promise((resolve, reject) => {
    createInterface({ input: hung.stdout }).once("line", resolve);
    hung.once("exit", () => reject(new Error("metronome-app run ended")));
  });
  hung.kill("SIGSTOP");
  const { serve, port } = await startServe();
  try {
    const page = await timed(port, "/");
    const token = /name="session-token" content="([0-9a-f]+)"/.exec(page.text)[1];
    await timedGet(port, picture);
    const tap = JSON.stringify({ kind: "MetronomeControlWidget", family: "systemSmall", at: [79, 110] });
    const pictures = [], waits = [];
    let answered = 0, refused = 0;
    for (let wave = 0; wave < 3; wave++) {
      let inFlight = 20;
      const taps = Array.from({ length: 20 }, () => timed(port, "/api/tap", {
        method: "POST", body: tap, headers: { "Content-Type": "application/json", "X-Session-Token": token },
      }).then((answer) => {
        waits.push(answer.ms);
        if (answer.status === 200 && JSON.parse(answer.text).handedToApp === false) answered++; else refused++;
      }).finally(() => inFlight--));
      await sleep(20);
      while (inFlight === 20) pictures.push(await timedGet(port, picture));
      await Promise.all(taps);
    }
    console.log(`hung_app_picture ${median(pictures).toFixed(2)}`);
    console.log(`hung_app_picture_p99 ${p99(pictures).toFixed(2)}`);
    console.log(`hung_app_picture_samples ${pictures.length}`);
    console.log(`hung_app_tap_longest ${Math.max(...waits).toFixed(0)}`);
    console.log(`hung_app_taps_told ${answered}`);
    console.log(`hung_app_taps_otherwise ${refused}`);
  } finally {
    serve.kill("SIGTERM");
    hung.kill("SIGCONT");
    hung.kill("SIGTERM");
  }
}

try {
  await underLoad();
  for (const [name, count, requests] of [["never_reading", 900, 1], ["never_reading_pipelined", 900, 40]]) {
    const { start, peak, after } = await neverReading(count, requests);
    console.log(`${name}_start_mb ${mb(start)}`);
    console.log(`${name}_peak_mb ${mb(peak)}`);
    console.log(`${name}_after_mb ${mb(after)}`);
  }
  await hungApp();
} finally {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  rmSync(dir, { recursive: true, force: true });
}
