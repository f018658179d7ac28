// The whole chain in a real browser: the extension, the browser's native messaging, the real
// vellomar-host.exe under Wine (through the shell script that the manifest names) and the real
// vellomar.exe in the same Wine prefix. tests/e2e/browser_chain.py installs and starts the
// program and runs this; it answers the requests this prints ("@@ stop", "@@ start",
// "@@ kill": vellomar.exe ended as Exit does, started and its first tick awaited, killed) with one
// JSON line each on this one's input.
//
//   node chain_e2e.mjs --browser chromium|firefox --host SCRIPT --home PROGRAM_FOLDER --pids FILE
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { parseArgs } from "node:util";
import {
    closedWithin,
    hostLog,
    opened,
    percentile,
    readList,
    serveSite,
    site,
    startBrowser,
    until,
} from "./browsers.mjs";

const { values: opts } = parseArgs({
    options: {
        browser: { type: "string", default: "chromium" },
        host: { type: "string" },
        home: { type: "string" },
        pids: { type: "string" },
        // How much slower the program under test starts than a 64-bit one (the 32-bit one may
        // run emulated): the waits for Wine's programs grow by it.
        scale: { type: "string", default: "1" },
        executable: { type: "string" },
        // The browsers' profiles go here (a folder of its own when not given).
        work: { type: "string" },
    },
});
if (!opts.host || !opts.home || !opts.pids || !["chromium", "firefox"].includes(opts.browser)) {
    console.error("usage: chain_e2e.mjs --browser chromium|firefox --host SCRIPT --home DIR --pids FILE");
    process.exit(2);
}
const wallStart = Date.now();
const SCALE = Number(opts.scale) || 1;
// A host under Wine takes a second or two to start and reach the program.
const WINE_MS = 30000 * SCALE;
const SESSIONS = 20;
const POPUPS = 20;
const english = JSON.parse(
    fs.readFileSync(path.resolve(import.meta.dirname, "../../extension/_locales/en/messages.json"), "utf8"),
);

// ---- the requests to browser_chain.py ----
const replies = [];
readline.createInterface({ input: process.stdin }).on("line", (line) => replies.shift()?.(JSON.parse(line)));
async function ask(request) {
    const reply = new Promise((resolve) => replies.push(resolve));
    console.log(`@@ ${request}`);
    const answer = await reply;
    if (!answer.ok) throw new Error(`${request}: ${answer.error}`);
    return answer;
}

// ---- the program's log and lists, beside it; the log starts anew with each start ----
const logFile = path.join(opts.home, "vellomar.LOG");
const { log, logged, keptBrowsed, closeCommanded } = hostLog(() =>
    fs.existsSync(logFile) ? fs.readFileSync(logFile, "utf8") : "",
);
const hostPids = () => (fs.existsSync(opts.pids) ? fs.readFileSync(opts.pids, "utf8").split(/\s+/).filter(Boolean) : []);

const server = await serveSite();
const work = opts.work ?? fs.mkdtempSync(path.join(os.tmpdir(), `vellomar-chain-${opts.browser}-`));
fs.mkdirSync(work, { recursive: true });
const profile = path.join(work, "browser");
const start = () => startBrowser(opts.browser, profile, { host: opts.host, executable: opts.executable });
let session = await start();

let failed = 0;
function result(ok, name, detail = "", ms = 0) {
    if (!ok) failed++;
    const status = (ok ? "pass" : "FAIL").padEnd(4);
    console.log(`${status} ${String(ms).padStart(6)} ms  ${name}${detail ? ` (${detail})` : ""}`);
}
async function step(name, run) {
    const started = Date.now();
    try {
        const detail = await run();
        result(true, name, detail ?? "", Date.now() - started);
        return true;
    } catch (e) {
        result(false, name, e.message, Date.now() - started);
        return false;
    }
}
const state = async () => {
    const [badge, title] = await Promise.all([session.badge(), session.title()]).catch((e) => [`unreadable: ${e.message}`, ""]);
    return { badge, title };
};
const described = ({ badge, title }) => `badge ${JSON.stringify(badge)}, title ${JSON.stringify(title)}`;
// The button clears once Vellomar answers, and its title says so (an extension just started
// shows no badge before it has set one); at the deadline, what it says instead.
async function connected(what, ms = WINE_MS) {
    let last = null;
    const watched = english.titleWatched.message;
    await until(what, async () => (last = await state()).badge === "" && last.title === watched, ms).catch(() => {
        throw new Error(`${what}: ${described(last)}`);
    });
}
async function off(what, title) {
    let last = null;
    await until(what, async () => {
        last = await state();
        return last.badge === "off" && (!title || last.title === title);
    }, WINE_MS).catch(() => {
        throw new Error(`${what}: ${described(last)}`);
    });
}

// A click-anywhere advert closed through the whole chain; the click to its end is a figure.
const closeTimes = [];
async function popupClosed() {
    const page = session.page;
    await page.goto(`${site("news")}/click-anywhere.html`);
    const from = log().length;
    const tab = await opened(session, page, () => page.mouse.click(100, 100));
    await closedWithin(tab);
    await logged(from, /Close Tab\[\d+\] Title\[[^\]]*\] URL\[http:\/\/ads\.localhost/);
    closeTimes.push(tab.closedAt - tab.actedAt);
    return tab;
}
const comebacks = [];

try {
    await step("the button clears: the extension reached vellomar.exe through the host", async () => {
        await connected("the extension to reach Vellomar");
    });
    await step("a click-anywhere advert tab is closed", async () => {
        await popupClosed();
    });
    await step("a link the user clicked stays open", async () => {
        const page = session.page;
        await page.goto(`${site("news")}/link.html`);
        const from = log().length;
        const tab = await opened(session, page, () => page.click("#go"));
        await keptBrowsed(from, "Story");
        if (tab.isClosed()) throw new Error("the clicked link's tab was closed");
    });
    await step("a tab-under is undone", async () => {
        // In a tab of its own: Firefox's driver loses track of a tab sent back this way, and no
        // later navigation of it would be seen to end.
        const page = await session.browser.newPage();
        const address = `${site("news")}/tab-under.html`;
        await page.goto(address);
        const from = log().length;
        const tab = await opened(session, page, () => page.click("#go"));
        await logged(from, /Tab-under Tab\[\d+\] URL\[http:\/\/ads\.localhost/);
        // Asked of the page itself: Firefox's driver may not tell of a going back that comes a
        // moment after a commit.
        const shows = () => page.evaluate(() => location.href).catch(() => "");
        await until("the opener back on its page", async () => (await shows()) === address).catch(async (e) => {
            throw new Error(`${e.message}: it shows ${await shows()}, the driver says ${page.url()}`);
        });
        await keptBrowsed(from, "Story");
        if (tab.isClosed()) throw new Error("the story's tab was closed");
        await session.page.bringToFront();
    });
    await step("a tab the user closes at once is learned and closed the next time", async () => {
        const page = session.page;
        await page.goto(`${site("news")}/casino-link.html`);
        const from = log().length;
        const first = await opened(session, page, () => page.click("#go"));
        await logged(from, /TitleChanged Tab\[\d+\] Title\[Casino\]/);
        await first.close();
        const learned = await logged(from, /!!-->>CloseTab Tab\[\d+\] Title\[Casino\]/);
        const again = from + learned.index + learned[0].length;
        const second = await opened(session, page, () => page.click("#go"));
        await closedWithin(second);
        await logged(again, /Close Tab\[\d+\] Title\[[^\]]*\] URL\[http:\/\/ads\.localhost[^\]]*casino/);
    });
    await step(`${POPUPS} more click-anywhere adverts are closed`, async () => {
        for (let i = 0; i < POPUPS; ++i) await popupClosed();
    });

    // The lists on disk: vellomar.exe saves them as it ends.
    await step("ended as Exit does, vellomar.exe has saved the closed advert and the learned tab", async () => {
        await ask("stop");
        const closed = readList(path.join(opts.home, "closed.pps"));
        const learned = readList(path.join(opts.home, "closeit.pps"));
        if (!closed.some((r) => r.url === `${site("ads")}/advert.html` && r.mark === "tab"))
            throw new Error(`closed.pps holds ${JSON.stringify(closed.map((r) => r.url))}`);
        if (!learned.some((r) => r.title === "Casino" && r.flag === 1 && r.mark === "tab"))
            throw new Error(`closeit.pps holds ${JSON.stringify(learned)}`);
    });
    await step("without vellomar.exe the button says it is not running", async () => {
        await off("the button to say Vellomar is not running", english.titleNotRunning.message);
    });
    // Back by itself: the extension greets the host again, which tries the program again.
    for (const [how, request] of [["started again after Exit", null], ["killed and started again", "kill"]]) {
        await step(`vellomar.exe ${how}: the extension comes back by itself`, async () => {
            if (request) {
                await ask(request);
                await off("the button to say off once vellomar.exe is gone");
            }
            const { started, ticked } = await ask("start");
            const ready = Math.round(ticked);
            await connected("the extension to come back");
            const back = Date.now();
            comebacks.push([`after vellomar.exe was ${how}`, back - ready, Math.round(back - started)]);
            await popupClosed();
            return `back ${back - ready} ms after its first tick`;
        });
    }
    await step("the host killed in the middle of messages: the extension comes back by itself", async () => {
        const page = session.page;
        await page.goto(`${site("news")}/ticker-link.html`);
        const before = hostPids();
        const from = log().length;
        await opened(session, page, () => page.click("#go"));
        // The ticker's titles are on their way.
        await logged(from, /TitleChanged Tab\[\d+\] Title\[Ticker \d+\]/);
        const killedAt = Date.now();
        process.kill(Number(before.at(-1)), "SIGKILL");
        await until("a new host", () => hostPids().length > before.length, WINE_MS);
        await connected("the extension to come back");
        const back = Date.now();
        comebacks.push(["after the host was killed", back - killedAt, back - killedAt]);
        await popupClosed();
        return `back ${back - killedAt} ms after the kill`;
    });

    // Host sessions one after another: the extension taken away and put back (its port closed, a new host
    // started) and the browser ended and started again with the same profile, by turns.
    await step(`${SESSIONS} host sessions in a row each get vellomar.exe's answer`, async () => {
        for (let i = 1; i <= SESSIONS; ++i) {
            const how = i % 2 ? "the extension started anew" : "the browser started again";
            const before = hostPids().length;
            if (i % 2) {
                await session.reload();
            } else {
                await session.browser.close();
                session = await start();
            }
            try {
                await until("the host to start", () => hostPids().length > before, WINE_MS);
                await connected("the button to clear");
            } catch (e) {
                throw new Error(`host session ${i} of ${SESSIONS} (${how}) got no answer (${e.message})`);
            }
        }
        await popupClosed();
    });
} finally {
    await session.browser.close().catch(() => {});
    server.close();
}

const sorted = [...closeTimes].sort((a, b) => a - b);
if (sorted.length)
    console.log(
        `${opts.browser}: click to the tab's close through the whole chain: median ${percentile(sorted, 50)} ms, ` +
            `p90 ${percentile(sorted, 90)} ms, max ${sorted.at(-1)} ms over ${sorted.length} pop-ups`,
    );
for (const [what, fromReady, fromStart] of comebacks)
    console.log(`${opts.browser}: the extension back ${what}: ${fromReady} ms` +
        (fromReady !== fromStart ? ` from the program's first tick (${fromStart} ms from its start)` : ""));
console.log(`${opts.browser}: wall time ${Date.now() - wallStart} ms`);
if (failed) console.log(`--- vellomar.LOG (the last start's) ---\n${log().slice(-20000)}`);
fs.rmSync(work, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
