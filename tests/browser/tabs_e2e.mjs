// Pop-up tabs end to end: Debian's Chromium, headless, with the Vellomar extension loaded and
// the Linux build of the tab host registered for it, driven by Playwright against pages served
// on this computer. Every scenario of the table runs in the same browser, one after another.
//
//   node tabs_e2e.mjs --host build/native/tests/browser/vellomar-tabhost --extension extension
import { chromium } from "playwright-core";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

const { values: opts } = parseArgs({
    options: {
        host: { type: "string" },
        extension: { type: "string" },
        chromium: { type: "string", default: "/usr/bin/chromium" },
        keep: { type: "boolean", default: false },
    },
});
if (!opts.host || !opts.extension) {
    console.error("usage: tabs_e2e.mjs --host HOST --extension DIR [--chromium PATH] [--keep]");
    process.exit(2);
}
const EXTENSION_ID = "hpeodnjhikonfnnifjefoalijimhbblm";
const HOST_NAME = "com.quarnel.vellomar";
const DEADLINE_MS = 20000;

// ---- list files as the program keeps them ----
function recordText(title, url, flag = 0) {
    return ["", title, url, "", String(flag), "0", "0"].join("\x01");
}
function writeList(file, records) {
    const parts = [Buffer.alloc(8)];
    parts[0].writeUInt32LE(1, 0);
    parts[0].writeInt32LE(records.length, 4);
    for (const text of records) {
        const bytes = Buffer.from(text, "utf8");
        const length = Buffer.alloc(2);
        length.writeInt16LE(bytes.length, 0);
        parts.push(length, bytes);
    }
    fs.writeFileSync(file, Buffer.concat(parts));
}
function readList(file) {
    if (!fs.existsSync(file)) return [];
    const data = fs.readFileSync(file);
    const count = data.readInt32LE(4);
    const out = [];
    let at = 8;
    for (let i = 0; i < count; ++i) {
        const length = data.readInt16LE(at);
        at += 2;
        const fields = data.subarray(at, at + Math.max(length, 0)).toString("utf8").split("\x01");
        at += Math.max(length, 0);
        out.push({ title: fields[1], url: fields[2], mark: fields[3], flag: Number(fields[4]) });
    }
    return out;
}

// ---- the pages ----
let port = 0;
const site = (name) => `http://${name}.localhost:${port}`;
const titled = (title, body = "") =>
    `<!doctype html><html><head><title>${title}</title></head><body>${body}</body></html>`;
const pages = {
    "/advert.html": () => titled("Advert", "Buy now"),
    "/story.html": () => titled("Story", "The story"),
    "/welcome.html": () => titled("Welcome", "A friend's pop-up"),
    "/casino.html": () => titled("Casino", "Spin"),
    "/click-anywhere.html": () =>
        titled(
            "Click anywhere",
            `<div style="height:600px">Read on</div><script>
            document.addEventListener("click", () => window.open("${site("ads")}/advert.html"));
            </script>`,
        ),
    "/link.html": () => titled("Links", `<a id="go" href="${site("news")}/story.html" target="_blank">Story</a>`),
    "/casino-link.html": () =>
        titled("Casino link", `<a id="go" href="${site("ads")}/casino.html" target="_blank">Casino</a>`),
    "/popup.html": () =>
        titled(
            "Pop-up",
            `<button id="go" onclick="window.open('${site("ads")}/advert.html','ad','width=320,height=240')">Go</button>`,
        ),
    "/friend.html": () =>
        titled(
            "Friend",
            `<button id="go" onclick="window.open('${site("friend")}/welcome.html','w','width=320,height=240')">Go</button>`,
        ),
    "/tab-under.html": () =>
        titled(
            "Tab-under",
            `<a id="go" href="${site("news")}/story.html" target="_blank"
              onclick="setTimeout(() => location.href = '${site("ads")}/advert.html', 300)">Story</a>`,
        ),
};
const server = http.createServer((req, res) => {
    const page = pages[new URL(req.url, "http://x").pathname];
    res.writeHead(page ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
    res.end(page ? page() : "not found");
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
port = server.address().port;

// ---- the browser's folders, the host's registration, the lists ----
const work = fs.mkdtempSync(path.join(os.tmpdir(), "vellomar-tabs-"));
const lists = path.join(work, "lists");
const profile = path.join(work, "profile");
fs.mkdirSync(lists);
fs.mkdirSync(path.join(profile, "NativeMessagingHosts"), { recursive: true });
const wrapper = path.join(work, "host.sh");
const release = path.join(work, "release");
fs.writeFileSync(
    wrapper,
    // The host's first start waits until the test lets it go (a minute at most), so that the
    // first pop-up opens before Vellomar has answered the extension.
    `#!/bin/sh\n` +
        `if [ ! -e '${work}/started' ]; then touch '${work}/started'; i=0; ` +
        `while [ ! -e '${release}' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; fi\n` +
        `VELLOMAR_LISTS_DIR='${lists}' ASAN_OPTIONS=detect_leaks=0 exec '${path.resolve(opts.host)}' "$@" 2>>'${work}/host.err'\n`,
    { mode: 0o755 },
);
fs.writeFileSync(
    path.join(profile, "NativeMessagingHosts", `${HOST_NAME}.json`),
    JSON.stringify({
        name: HOST_NAME,
        description: "Vellomar",
        path: wrapper,
        type: "stdio",
        allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
    }),
);
writeList(path.join(lists, "allowit.pps"), [recordText("*", `${site("friend")}/*`)]);
const logFile = path.join(lists, "vellomar.LOG");
const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, "latin1") : "");

async function until(what, condition, ms = DEADLINE_MS) {
    const end = Date.now() + ms;
    for (;;) {
        const value = await condition();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 100));
    }
}
// The host's log line for a tab, after the given length of the log.
const logged = (from, pattern) => until(pattern.toString(), () => pattern.exec(log().slice(from)));

const extension = path.resolve(opts.extension);
const launch = (userDataDir) =>
    chromium.launchPersistentContext(userDataDir, {
        executablePath: opts.chromium,
        headless: false,
        ignoreDefaultArgs: ["--disable-popup-blocking", "--disable-extensions"],
        args: [
            "--headless=new",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--disable-features=DisableLoadExtensionCommandLineSwitch",
            `--disable-extensions-except=${extension}`,
            `--load-extension=${extension}`,
        ],
    });
const badgeOf = async (context) => {
    const worker =
        context.serviceWorkers().find((w) => w.url().includes(EXTENSION_ID)) ??
        (await context.waitForEvent("serviceworker", { timeout: DEADLINE_MS }));
    return worker.evaluate(() => chrome.action.getBadgeText({}));
};
const context = await launch(profile);

// A page opens another. Tabs that are kept stay open to the end: closed by the test within
// the seconds of "Check window for", they would be learned.
async function opened(page, action) {
    const popup = page.context().waitForEvent("page", { timeout: DEADLINE_MS });
    await action();
    return popup;
}
const closedWithin = (page) =>
    page.isClosed() ? Promise.resolve() : page.waitForEvent("close", { timeout: DEADLINE_MS });
async function keptBrowsed(from, title) {
    await logged(from, new RegExp(`\\+TheyWereBrowsed Tab\\[\\d+\\] Title\\[${title}\\]`));
}

const scenarios = [
    {
        name: "a click-anywhere advert tab, opened before Vellomar answered, is closed",
        expected: "closed",
        run: async (page, from) => {
            await page.goto(`${site("news")}/click-anywhere.html`);
            if ((await badgeOf(context)) !== "off") throw new Error("Vellomar answered too soon");
            const tab = await opened(page, () => page.mouse.click(100, 100));
            fs.writeFileSync(release, "");
            await closedWithin(tab);
            await logged(from, /Close Tab\[\d+\] Title\[Advert\]/);
        },
    },
    {
        name: "a link the user clicked is kept",
        expected: "kept",
        run: async (page, from) => {
            await page.goto(`${site("news")}/link.html`);
            const tab = await opened(page, () => page.click("#go"));
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the clicked link's tab was closed");
        },
    },
    {
        name: "a window.open pop-up window with size features is closed",
        expected: "closed",
        run: async (page, from) => {
            await page.goto(`${site("news")}/popup.html`);
            const popup = await opened(page, () => page.click("#go"));
            await closedWithin(popup);
            await logged(from, /OpenTab Tab\[\d+\] Opener\[\d+\] Popup\[1\]/);
        },
    },
    {
        name: "an Allow It site's pop-up is kept",
        expected: "kept",
        run: async (page, from) => {
            await page.goto(`${site("news")}/friend.html`);
            const popup = await opened(page, () => page.click("#go"));
            await keptBrowsed(from, "Welcome");
            if (popup.isClosed()) throw new Error("the allowed pop-up was closed");
        },
    },
    {
        name: "a tab-under is undone",
        expected: "undone",
        run: async (page, from) => {
            const start = `${site("news")}/tab-under.html`;
            await page.goto(start);
            const tab = await opened(page, () => page.click("#go"));
            await logged(from, /Tab-under Tab\[\d+\] URL\[http:\/\/ads\.localhost/);
            await until("the opener back on its page", () => page.url() === start);
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the story's tab was closed");
        },
    },
    {
        name: "a tab the user closes within 3 s is learned and closed the next time",
        expected: "learned, then closed",
        run: async (page, from) => {
            await page.goto(`${site("news")}/casino-link.html`);
            const first = await opened(page, () => page.click("#go"));
            await logged(from, /TitleChanged Tab\[\d+\] Title\[Casino\]/);
            await first.close();
            await logged(from, /!!-->>CloseTab Tab\[\d+\] Title\[Casino\]/);
            const second = await opened(page, () => page.click("#go"));
            await closedWithin(second);
        },
    },
];

let failed = 0;
const results = [];
const releaseHost = () => fs.writeFileSync(release, "");
try {
    const page = context.pages()[0] ?? (await context.newPage());
    for (const s of scenarios) {
        const from = log().length;
        const started = Date.now();
        try {
            await s.run(page, from);
            releaseHost();
            results.push(["pass", s.name, s.expected, Date.now() - started]);
        } catch (e) {
            releaseHost();
            failed++;
            results.push(["FAIL", s.name, `${s.expected}: ${e.message}`, Date.now() - started]);
        }
    }
    // The toolbar button says whether Vellomar answers.
    const badge = await badgeOf(context);
    if (badge === "") results.push(["pass", "the toolbar button shows Vellomar connected", "", 0]);
    else {
        failed++;
        results.push(["FAIL", "the toolbar button shows Vellomar connected", `badge ${badge}`, 0]);
    }
} finally {
    await context.close();
}
// The host saves its lists when the browser lets it go.
await until("the host to save its lists", () => fs.existsSync(path.join(lists, "closed.pps")), 10000).catch(() => {});
const closed = readList(path.join(lists, "closed.pps"));
const learned = readList(path.join(lists, "closeit.pps"));
const want = [
    ["They Were Closed holds the advert tabs", closed.some((r) => r.title === "Advert" && r.mark === "tab")],
    ["They Were Closed holds the tab-under", closed.some((r) => r.title === "" && r.url.startsWith(site("ads")))],
    ["Close It learned the casino tab", learned.some((r) => r.title === "Casino" && r.flag === 1 && r.mark === "tab")],
];
for (const [name, ok] of want) {
    if (!ok) failed++;
    results.push([ok ? "pass" : "FAIL", name, "", 0]);
}
// Without a registered host the extension does nothing, and its button says so.
{
    const name = "without Vellomar the button says so and tabs are left alone";
    const started = Date.now();
    const lonely = await launch(path.join(work, "profile-without-host"));
    try {
        await until("the button to say off", async () => (await badgeOf(lonely)) === "off");
        const page = lonely.pages()[0] ?? (await lonely.newPage());
        await page.goto(`${site("news")}/click-anywhere.html`);
        const tab = await opened(page, () => page.mouse.click(100, 100));
        await tab.waitForLoadState("load");
        if (tab.isClosed()) throw new Error("a tab was closed without Vellomar");
        results.push(["pass", name, "", Date.now() - started]);
    } catch (e) {
        failed++;
        results.push(["FAIL", name, e.message, Date.now() - started]);
    } finally {
        await lonely.close();
    }
}
server.close();
for (const [status, name, detail, ms] of results)
    console.log(`${status.padEnd(4)} ${String(ms).padStart(6)} ms  ${name}${detail ? ` (${detail})` : ""}`);
if (failed) {
    console.log(`--- host log ---\n${log()}`);
    const err = path.join(work, "host.err");
    if (fs.existsSync(err)) console.log(`--- host stderr ---\n${fs.readFileSync(err, "utf8")}`);
}
if (!opts.keep) fs.rmSync(work, { recursive: true, force: true });
else console.log(`kept ${work}`);
process.exit(failed ? 1 : 0);
