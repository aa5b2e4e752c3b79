// The page server under load, against a real `metronome-widgets serve` on a store of its own:
// with 200 open event streams and 200 slow clients (a byte every 3 s) held at once, how fast the
// page and a picture answer fresh clients, how long an app's publish takes to reach a fresh
// event stream, what a request with 40,000 headers costs the process, how fast a cached picture
// comes back on a kept-alive connection, and how long SIGTERM takes to end it all.
// Run on a session bus of its own (dbus-run-session), so that the publish reaches serve.
// Prints one "name value" line per figure (milliseconds, or kilobytes for memory).
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const root = new URL("..", import.meta.url).pathname;
const widgets = join(root, "build/host/metronome-widgets");
const app = join(root, "build/app/metronome-app");
const run = promisify(execFile);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const dir = mkdtempSync(join(tmpdir(), "server-bench-"));
const env = { ...process.env, METRONOME_APP_GROUP_DIR: join(dir, "store"), METRONOME_STATE_DIR: join(dir, "state") };
await run(app, ["onboarding", "done"], { env });
await run(app, ["publish", "--bpm", "120", "--stopped", "--sample-presets"], { env });

const serve = spawn(widgets, ["serve", "--port", "0"], { env, stdio: ["ignore", "pipe", "ignore"] });
const address = await new Promise((resolve, reject) => {
  let text = "";
  serve.stdout.on("data", (chunk) => {
    text += chunk;
    if (text.includes("\n")) resolve(new URL(text.split("\n")[0].trim()));
  });
  serve.on("exit", () => reject(new Error("serve ended before it gave its address")));
});
const port = Number(address.port);
const rssKB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${serve.pid}/status`, "utf8"))[1]);

// One GET on a connection of its own; resolves with the time to the whole answer.
const timedGet = (path, agent = false) =>
  new Promise((resolve, reject) => {
    const start = performance.now();
    http
      .get({ host: "127.0.0.1", port, path, agent }, (response) => {
        response.resume();
        response.on("end", () => resolve(performance.now() - start));
      })
      .on("error", reject);
  });
const picture = "/api/picture?kind=MetronomeControlWidget&family=systemMedium";

try {
  // The load: event streams that stay open, and clients that never finish their request.
  const streams = [];
  for (let i = 0; i < 200; i++) {
    streams.push(http.get({ host: "127.0.0.1", port, path: "/api/events", agent: false }, (r) => r.resume()));
  }
  const slow = [];
  for (let i = 0; i < 200; i++) slow.push(net.connect(port, "127.0.0.1"));
  const request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  let sent = 0;
  const drip = setInterval(() => {
    for (const socket of slow) if (!socket.destroyed) socket.write(request[sent % request.length]);
    sent++;
  }, 3000);
  await sleep(1500);

  await timedGet(picture);
  const pages = [], pictures = [];
  for (let i = 0; i < 21; i++) {
    pages.push(await timedGet("/"));
    pictures.push(await timedGet(picture));
  }
  console.log(`loaded_page ${median(pages).toFixed(2)}`);
  console.log(`loaded_picture ${median(pictures).toFixed(2)}`);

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
  const before = rssKB();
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
  const grown = rssKB() - before;
  console.log(`many_headers_status ${refused}`);
  console.log(`many_headers_growth_kb ${grown}`);

  // A cached picture again and again on one kept-alive connection.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  await timedGet(picture, agent);
  const again = [];
  for (let i = 0; i < 50; i++) again.push(await timedGet(picture, agent));
  console.log(`kept_alive_picture ${median(again).toFixed(2)}`);
  agent.destroy();

  // SIGTERM with every client still there.
  const start = performance.now();
  const ended = new Promise((resolve) => serve.on("exit", resolve));
  serve.kill("SIGTERM");
  await ended;
  console.log(`sigterm_to_exit ${(performance.now() - start).toFixed(1)}`);
  clearInterval(drip);
  for (const s of slow) s.destroy();
  for (const s of streams) s.destroy();
} finally {
  if (serve.exitCode === null) serve.kill("SIGKILL");
  rmSync(dir, { recursive: true, force: true });
}
