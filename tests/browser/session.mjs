// What a browser test needs around the page: a store and a bus of its own, the app's command
// line, and a `serve` started on a free loopback port and ended by its process id.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

const run = promisify(execFile);

export const widgetsBinary = process.env.WIDGETS_BINARY || "build/host/metronome-widgets";
export const appBinary = process.env.APP_BINARY || "build/app/metronome-app";
export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

// The first line a child prints, within `ms`.
function firstLine(child, ms, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} said nothing in ${ms} ms`)), ms);
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => { clearTimeout(timer); resolve(line); });
    child.once("exit", (code) => { clearTimeout(timer); reject(new Error(`${what} ended (${code}) before it said anything`)); });
  });
}

export class PageSession {
  // `busConfig`: a dbus-daemon configuration file for the session's bus (default: a plain session
  // bus), e.g. the build's dbus/with-app.conf, whose bus starts the app when a tap needs it.
  async start({ busConfig } = {}) {
    this.dir = mkdtempSync(join(tmpdir(), "metronome-page-"));
    this.env = {
      ...process.env,
      METRONOME_APP_GROUP_DIR: join(this.dir, "app-group"),
      METRONOME_STATE_DIR: join(this.dir, "state"),
      LANG: "C.UTF-8",
      TZ: "UTC",
    };
    // A bus of its own: no other test's app or host hears this one.
    const config = busConfig ? "--config-file=" + busConfig : "--session";
    this.bus = spawn("dbus-daemon", [config, "--nofork", "--print-address=1"], { env: this.env, stdio: ["ignore", "pipe", "ignore"] });
    this.env.DBUS_SESSION_BUS_ADDRESS = (await firstLine(this.bus, 5000, "dbus-daemon")).trim();
    await this.app("publish", "--bpm", "120", "--stopped", "--sample-presets");
    await this.app("onboarding", "done");
    await this.app("activity", "start", "--session", "page-test", "--state", JSON.stringify({
      bpm: 120, isPlaying: true, timeSignatureTop: 4, timeSignatureBottom: 4,
      accents: ["hardDownbeat", "beat", "beat", "beat"],
      dailyTotalStart: Date.now() / 1000 - 978307200 - 600, dailyTotalFrozenSeconds: 0,
    }));
    this.serve = spawn(widgetsBinary, ["serve", "--port", "0"], { env: this.env, stdio: ["pipe", "pipe", "inherit"] });
    this.url = (await firstLine(this.serve, 10000, "serve")).trim();
    return this;
  }

  // `metronome-app run` beside the page, on its store and bus, until `stop`; resolved once started.
  async startApp() {
    this.running = spawn(appBinary, ["run"], { env: this.env, stdio: ["pipe", "pipe", "inherit"] });
    await firstLine(this.running, 10000, "metronome-app run");
  }

  // The process id of the app that holds the app's name on this session's bus, if any.
  async appOnBus() {
    try {
      const { stdout } = await run("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:com.brisklet.metronome.App"],
      { env: this.env, timeout: 5000 });
      const pid = stdout.match(/uint32 (\d+)/);
      return pid ? Number(pid[1]) : null;
    } catch {
      return null;
    }
  }

  // The centre of the first control whose action `matches` (given the action: {intent,
  // parameters} or {url}), as the host lays out what `render` (a drawing command's arguments)
  // draws; in points from the picture's top left. Throws when there is none.
  async controlAt(matches, ...render) {
    const tree = JSON.parse(await this.widgets(...render, "--tree"));
    let frame = null;
    const find = (node) => {
      if (!frame && node.action && matches(node.action)) frame = node.frame;
      (node.children || []).forEach(find);
    };
    find(tree.tree || tree);
    if (!frame) throw new Error(`${render.join(" ")} has no such control`);
    return { x: frame.x + frame.w / 2, y: frame.y + frame.h / 2 };
  }

  // Runs the app's command line against this session's store and bus; its standard output.
  async app(...args) {
    const { stdout } = await run(appBinary, args, { env: this.env, timeout: 10000 });
    return stdout;
  }

  async widgets(...args) {
    const { stdout } = await run(widgetsBinary, args, { env: this.env, timeout: 10000 });
    return stdout;
  }

  async stop() {
    for (const child of [this.running, this.serve, this.bus]) {
      if (child && child.exitCode === null) {
        const ended = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 3000))]);
        if (child.exitCode === null) child.kill("SIGKILL");
      }
    }
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}
