// Pop-up tabs end to end: Debian's Chromium or Firefox ESR, headless, with the Vellomar
// extension installed and the Linux build of the tab host registered for it, driven by
// puppeteer-core (CDP for Chromium, WebDriver BiDi for Firefox) against pages served on this
// computer. Every scenario of the table runs in the same browser, one after another; the table,
// the pages and the expected results are the same for both browsers, and only the `browsers`
// layer of browsers.mjs knows how each one starts, takes the extension, finds the host and shows
// the button's badge.
//
//   node tabs_e2e.mjs --browser chromium|firefox --host build/native/tests/browser/vellomar-tabhost --extension extension
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import {
    DEADLINE_MS,
    chord,
    clickInFrame,
    closedWithin,
    escaped,
    hostLog,
    opened,
    openedAll,
    paintedFrame,
    percentile,
    readList,
    recordText,
    serveSite,
    site,
    startBrowser as startBrowserIn,
    takesManagedStorage,
    until,
    writeList,
} from "./browsers.mjs";

const { values: opts } = parseArgs({
    options: {
        browser: { type: "string", default: "chromium" },
        host: { type: "string" },
        extension: { type: "string" },
        executable: { type: "string" },
        keep: { type: "boolean", default: false },
        // Only the scenarios whose names this matches (a regular expression), while working on them.
        only: { type: "string" },
    },
});
if (!opts.host || !opts.extension || !["chromium", "firefox"].includes(opts.browser)) {
    console.error(
        "usage: tabs_e2e.mjs --browser chromium|firefox --host HOST --extension DIR [--executable PATH] [--keep] [--only RE]",
    );
    process.exit(2);
}
const wallStart = Date.now();

const server = await serveSite();

// ---- the lists and the host, the same for both browsers ----
const work = fs.mkdtempSync(path.join(os.tmpdir(), `vellomar-tabs-${opts.browser}-`));
const lists = path.join(work, "lists");
fs.mkdirSync(lists);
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
writeList(path.join(lists, "allowit.pps"), [recordText("*", `${site("friend")}/*`)]);
const logFile = path.join(lists, "vellomar.LOG");
const { log, logged, keptBrowsed, closeCommanded } = hostLog(() =>
    fs.existsSync(logFile) ? fs.readFileSync(logFile, "latin1") : "",
);
const extension = path.resolve(opts.extension);
// A browser of the kind under test, in its own folder of the test's, with the extension and,
// unless told otherwise, the host; `managed` gives the extension's managed storage these values.
const startBrowser = (name, { withHost = true, lang = "", managed = null } = {}) =>
    startBrowserIn(opts.browser, path.join(work, name), {
        extension,
        host: withHost ? wrapper : null,
        lang,
        executable: opts.executable,
        managed,
    });

// Figures: from the click that opens a pop-up to the host's close command for it, from the
// page's input event to that command, from the host's first news of it to that command, and
// from the click to the pop-up's end.
const figures = [];

const click = (page) => page.click("#go");
// A tab the user asked for: kept, and browsed once its title has stood a second.
const keptScenario = (name, file, title, act) => ({
    name,
    expected: "kept",
    run: async ({ session, page, from }) => {
        await page.goto(`${site("news")}/${file}`);
        const tab = await opened(session, page, () => act(page));
        await keptBrowsed(from, title);
        if (tab.isClosed()) throw new Error("the user's tab was closed");
    },
});
// The advert that looks like it: closed, and every other window the same action opened too.
const closedScenario = (name, file, url, act, after = async () => {}) => ({
    name,
    expected: "closed",
    run: async ({ session, page, from, figure }) => {
        await page.goto(`${site("news")}/${file}`);
        const { first, all } = await openedAll(session, page, () => act(page));
        await closedWithin(first);
        figure(await closeCommanded(from, first, url), "look-alike");
        for (const tab of all()) await closedWithin(tab);
        await after(page);
    },
});
const notes = [];
// The page back at `start` after the undo that the log's line `undone` tells: its commit there
// has reached the host, and the page itself says so. (Firefox's driver may still give the
// address it had before the page left, and a scenario that went on then would have its first
// page interrupted by the going back.)
async function backAt(page, from, undone, start) {
    const after = from + undone.index + undone[0].length;
    await logged(after, new RegExp(`OpenerNavigated Tab\\[\\d+\\] User\\[\\d\\] URL\\[${escaped(start)}\\]`));
    const shows = () => page.evaluate(() => location.href).catch(() => "");
    await until("the page back", async () => (await shows()) === start).catch(async (e) => {
        throw new Error(`${e.message}: it shows ${await shows()}`);
    });
}

const scenarios = [
    {
        name: "a click-anywhere advert tab, opened before Vellomar answered, is closed",
        expected: "closed",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/click-anywhere.html`);
            if ((await session.badge()) !== "off") throw new Error("Vellomar answered too soon");
            const tab = await opened(session, page, () => page.mouse.click(100, 100));
            fs.writeFileSync(release, "");
            await closedWithin(tab);
            await logged(from, /Close Tab\[\d+\] Title\[[^\]]*\] URL\[http:\/\/ads\.localhost/);
        },
    },
    {
        name: "a link the user clicked is kept",
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/link.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the clicked link's tab was closed");
        },
    },
    {
        name: "a tab whose title changes every millisecond sends a few titles a second, the last one too",
        expected: "titles bounded, the last one sent",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/ticker-link.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            const id = (await logged(from, /OpenTab Tab\[(\d+)\] Opener\[\d+\] Popup\[\d\] Clicked\[1\] URL\[http:\/\/scores\./))[1];
            await logged(from, new RegExp(`TitleChanged Tab\\[${id}\\] Title\\[Ticker done\\]`));
            const titles = [...log().slice(from).matchAll(new RegExp(`TitleChanged Tab\\[${id}\\] Title\\[([^\\]]*)\\]`, "g"))];
            // Two seconds of changes at most four times a second, where the page made hundreds.
            if (titles.length > 16) throw new Error(`${titles.length} titles reached the host`);
            if (titles.at(-1)[1] !== "Ticker done") throw new Error(`the last title was ${titles.at(-1)[1]}`);
            if (tab.isClosed()) throw new Error("the ticker's tab was closed");
        },
    },
    {
        name: "a window.open pop-up window with size features is closed",
        expected: "closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/popup.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            await logged(from, /OpenTab Tab\[\d+\] Opener\[\d+\] Popup\[1\]/);
            figure(await closeCommanded(from, popup, "http://ads"));
        },
    },
    {
        name: "an Allow It site's pop-up is kept",
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/friend.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await keptBrowsed(from, "Welcome");
            if (popup.isClosed()) throw new Error("the allowed pop-up was closed");
        },
    },
    {
        name: "a tab-under is undone",
        expected: "undone",
        run: async ({ session, page, from }) => {
            const start = `${site("news")}/tab-under.html`;
            await page.goto(start);
            const tab = await opened(session, page, () => page.click("#go"));
            await logged(from, /Tab-under Tab\[\d+\] URL\[http:\/\/ads\.localhost/);
            await until("the opener back on its page", () => page.url() === start);
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the story's tab was closed");
        },
    },
    ...[
        ["a link in an open shadow root is the user's", "shadow.html"],
        ["an SVG link is the user's", "svg.html"],
    ].map(([name, file]) => ({
        name,
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/${file}`);
            const link = await page.waitForSelector(">>> #go");
            const tab = await opened(session, page, () => link.click());
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the clicked link's tab was closed");
        },
    })),
    {
        name: "a link in a frame of another site is the user's",
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/framed.html`);
            const frame = await paintedFrame(page, "#f");
            const link = await frame.waitForSelector("#go");
            const tab = await opened(session, page, () => link.click());
            await keptBrowsed(from, "Story");
            if (tab.isClosed()) throw new Error("the clicked link's tab was closed");
        },
    },
    {
        name: "a same-site sign-in button's sized window of another site is kept",
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/sign-in.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await keptBrowsed(from, "Story");
            if (popup.isClosed()) throw new Error("the sign-in window was closed");
        },
    },
    {
        name: "a pop-up left at about:blank is closed",
        expected: "closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/blank.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            figure(await closeCommanded(from, popup, "about:blank"), "about:blank");
        },
    },
    // What the user activated, wherever and however: the tab it opens is the user's.
    ...[
        ["an image-map area is the user's", "map.html", "Forecast", async (page) => {
            const box = await (await page.waitForSelector("#go")).boundingBox();
            await page.mouse.click(box.x + 30, box.y + 20);
        }],
        ["a link activated by Enter is the user's", "keyboard.html", "Basket", async (page) => {
            await page.focus("#go");
            await page.keyboard.press("Enter");
        }],
        ["a search form the user submits by Enter into a new tab is the user's", "search-form.html", "Results",
            async (page) => {
                await page.type("#q", "tides");
                await page.keyboard.press("Enter");
            }],
        ["a form's button with a new tab as its target is the user's", "recipe-form.html", "Recipe", async (page) => {
            await page.click("#go");
        }],
        ["a link in a srcdoc frame is the user's", "srcdoc.html", "Book", async (page) => {
            const frame = await paintedFrame(page, "#f");
            await (await frame.waitForSelector("#go")).click();
        }],
        ["a link in an about:blank frame is the user's", "blank-frame.html", "Atlas", async (page) => {
            const frame = await paintedFrame(page, "#f");
            await (await frame.waitForSelector("#go")).click();
        }],
        ["a link sent elsewhere at mousedown opens the user's tab there", "mousedown.html", "Story", async (page) => {
            await page.click("#go");
        }],
        ["a link changed by its own click handler opens the user's tab there", "click-handler.html", "Recipe",
            async (page) => {
                await page.click("#go");
            }],
    ].map(([name, file, title, act]) => ({
        name,
        expected: "kept",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/${file}`);
            const tab = await opened(session, page, () => act(page));
            await logged(from, /OpenTab Tab\[\d+\] Opener\[\d+\] Popup\[\d\] Clicked\[1\]/);
            await keptBrowsed(from, title);
            if (tab.isClosed()) throw new Error("the user's tab was closed");
        },
    })),
    {
        name: "an address the user types in the opener is never undone",
        expected: "pop-up closed, typed address kept",
        only: "chromium",
        // Firefox reports the driver's navigation as a link's, and undoes it as it should.
        why: "not driven: WebDriver BiDi cannot navigate as an address typed in the address bar",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/typed.html`);
            const advert = await opened(session, page, () => page.mouse.click(100, 100));
            // Within the tab-under's moment, as the browser reports an address typed in its bar.
            const cdp = await page.createCDPSession();
            await cdp.send("Page.navigate", { url: `${site("mail")}/inbox.html`, transitionType: "typed" });
            await closedWithin(advert);
            figure(await closeCommanded(from, advert, "http://ads"));
            await logged(from, /OpenerNavigated Tab\[\d+\] User\[1\] URL\[http:\/\/mail\.localhost/);
            if (/Tab-under/.test(log().slice(from))) throw new Error("the typed address was undone");
            await until("the opener at the typed address", () => page.url() === `${site("mail")}/inbox.html`);
        },
    },
    {
        name: "closing a window that holds two fresh tabs teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            // The user opens a window of its own, and two of its page's links in tabs beside it.
            const address = `${site("news")}/two-links.html`;
            const windowId = await session.api(async (url) => {
                const api = globalThis.browser ?? chrome;
                return (await api.windows.create({ url, type: "normal" })).id;
            }, address);
            const target = await session.browser.waitForTarget(
                (t) => t.type() === "page" && t.url() === address,
                { timeout: DEADLINE_MS },
            );
            const own = await target.page();
            await until("the window's page to load", () =>
                own.evaluate(() => document.readyState === "complete").catch(() => false),
            );
            const account = await opened(session, own, () => own.click("#one"));
            const ids = [(await logged(from, /TitleChanged Tab\[(\d+)\] Title\[Account\]/))[1]];
            const inbox = await opened(session, own, () => own.click("#two"));
            ids.push((await logged(from, /TitleChanged Tab\[(\d+)\] Title\[Inbox\]/))[1]);
            // The user closes the window (not a tab), as the browser's own controls do.
            await session.api(async (id) => {
                const api = globalThis.browser ?? chrome;
                await api.windows.remove(id);
            }, windowId);
            await closedWithin(account);
            await closedWithin(inbox);
            for (const id of ids) {
                await logged(from, new RegExp(`!!-->>CloseTabStart Tab\\[${id}\\]`));
                if (new RegExp(`!!-->>CloseTab Tab\\[${id}\\]`).test(log().slice(from)))
                    throw new Error("the window's close was learned");
            }
            await page.bringToFront();
        },
    },
    {
        name: "a pop-up window the user closes within 3 s is learned and closed the next time",
        expected: "learned, then closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/offer-button.html`);
            const first = await opened(session, page, () => page.click("#go"));
            const seen = await logged(from, /TitleChanged Tab\[(\d+)\] Title\[Offer\]/);
            // With the window's own close button: the browser closes the window and its one tab.
            await session.api(async (tab) => {
                const api = globalThis.browser ?? chrome;
                await api.windows.remove((await api.tabs.get(tab)).windowId);
            }, Number(seen[1]));
            await closedWithin(first);
            const learned = await logged(from, /!!-->>CloseTab Tab\[\d+\] Title\[Offer\]/);
            const again = from + learned.index + learned[0].length;
            const second = await opened(session, page, () => page.click("#go"));
            await closedWithin(second);
            figure(await closeCommanded(again, second, "http://shop"));
        },
    },
    {
        name: "a sign-in window of another site that its opener closes teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/closes-its-window.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            const gone = await logged(from, /!!-->>CloseTabStart Tab\[(\d+)\] Title\[Account\]/);
            if (new RegExp(`!!-->>CloseTab Tab\\[${gone[1]}\\]`).test(log().slice(from)))
                throw new Error("the opener's close was learned");
        },
    },
    {
        name: "a page that claims to close itself as the user closes it is learned",
        expected: "learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/clingy-link.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            await logged(from, /TitleChanged Tab\[\d+\] Title\[Clingy\]/);
            await tab.close();
            await logged(from, /!!-->>CloseTab Tab\[\d+\] Title\[Clingy\]/);
        },
    },
    {
        name: "a tab-under done with location.replace is undone to exactly the page it showed",
        expected: "undone",
        run: async ({ session, page, from }) => {
            const start = `${site("news")}/replace-under.html?from=front`;
            await page.goto(start);
            const tab = await opened(session, page, () => page.click("#go"));
            const undone = await logged(from, /Tab-under Tab\[\d+\] URL\[http:\/\/ads\.localhost[^\]]*\] Back To\[([^\]]*)\]/);
            if (undone[1] !== start) throw new Error(`sent back to ${undone[1]}`);
            // The opener's last page is the one it showed: not one page too far back.
            const after = from + undone.index + undone[0].length;
            const landed = new RegExp(`OpenerNavigated Tab\\[\\d+\\] User\\[\\d\\] URL\\[${escaped(start)}\\]`);
            await logged(after, landed);
            await until("the opener back on its page", () => page.url() === start);
            await keptBrowsed(from, "Clip");
            if (tab.isClosed()) throw new Error("the clip's tab was closed");
        },
    },
    {
        name: "a window that closes itself teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/sign-in-closes.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            const gone = await logged(from, /!!-->>CloseTabStart Tab\[(\d+)\] Title\[Signed in\]/);
            if (new RegExp(`!!-->>CloseTab Tab\\[${gone[1]}\\]`).test(log().slice(from)))
                throw new Error("the page's own close was learned");
        },
    },
    {
        name: "a window that closes itself after replacing what close() calls teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/sign-in-sly.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            const gone = await logged(from, /!!-->>CloseTabStart Tab\[(\d+)\] Title\[Signed in slyly\]/);
            if (new RegExp(`!!-->>CloseTab Tab\\[${gone[1]}\\]`).test(log().slice(from)))
                throw new Error("the page's own close was learned");
        },
    },
    {
        name: "a slow advert is closed before its page finishes",
        expected: "closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/slow-popup.html`);
            const popup = await opened(session, page, () => page.click("#go"));
            await closedWithin(popup);
            figure(await closeCommanded(from, popup, "http://ads"), "slow page");
        },
    },
    {
        name: "a tab that sends its opener to another site long after it opened is undone",
        expected: "undone",
        run: async ({ session, page, from }) => {
            const start = `${site("news")}/opener-later.html`;
            await page.goto(start);
            const tab = await opened(session, page, () => page.click("#go"));
            const undone = await logged(
                from,
                /Taken over Tab\[\d+\] By\[http:\/\/video\.localhost[^\]]*\] URL\[http:\/\/ads\.localhost[^\]]*\] Back To\[([^\]]*)\]/,
            );
            if (undone[1] !== start) throw new Error(`sent back to ${undone[1]}`);
            await backAt(page, from, undone, start);
            if (tab.isClosed()) throw new Error("the user's tab was closed");
        },
    },
    {
        name: "an advert frame's x that sends the page elsewhere is undone",
        expected: "undone",
        run: async ({ page, from }) => {
            const start = `${site("news")}/ad-x-frame.html`;
            await page.goto(start);
            const frame = await paintedFrame(page, "#f");
            await (await frame.waitForSelector("#x")).click();
            const undone = await logged(
                from,
                /Taken over Tab\[\d+\] By\[http:\/\/ads\.localhost[^\]]*\] URL\[http:\/\/ads\.localhost[^\]]*\] Back To\[([^\]]*)\]/,
            );
            if (undone[1] !== start) throw new Error(`sent back to ${undone[1]}`);
            await backAt(page, from, undone, start);
        },
    },
    {
        name: "a link to the top in an advert's frame that the user clicks is followed",
        expected: "followed",
        run: async ({ page, from }) => {
            await page.goto(`${site("news")}/ad-link-frame.html`);
            const frame = await paintedFrame(page, "#f");
            await (await frame.waitForSelector("#x")).click();
            await logged(from, /OpenerNavigated Tab\[\d+\] User\[1\] URL\[http:\/\/ads\.localhost[^\]]*\/offer\.html\]/);
            await until("the page at the offer", () => page.url() === `${site("ads")}/offer.html`);
            if (/Taken over|Tab-under/.test(log().slice(from))) throw new Error("the user's link was undone");
        },
    },
    {
        name: "a tab-under in the click that opens the user's tab is undone, five times",
        expected: "undone",
        run: async ({ session, page }) => {
            for (let i = 0; i < 5; ++i) {
                const start = `${site("news")}/under-now.html?time=${i + 1}`;
                // A tab of its own each time: Firefox's driver loses track of a tab that goes
                // back a moment after a commit, and would not load the next page in it.
                const own = await session.browser.newPage();
                await own.goto(start);
                const at = log().length;
                await opened(session, own, () => own.click("#go"));
                const undone = await logged(at, /Tab-under Tab\[\d+\] URL\[http:\/\/ads\.localhost[^\]]*\] Back To\[([^\]]*)\]/);
                if (undone[1] !== start) throw new Error(`time ${i + 1}: sent back to ${undone[1]}`);
                // Asked of the page itself, for the same reason.
                const shows = () => own.evaluate(() => location.href).catch(() => "");
                await until("the opener back on its page", async () => (await shows()) === start).catch(async (e) => {
                    throw new Error(`time ${i + 1}: ${e.message}, at ${await shows()}`);
                });
            }
            await page.bringToFront();
        },
    },
    {
        name: "a page titled * that the user closes at once teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/star-link.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            await logged(from, /TitleChanged Tab\[\d+\] Title\[\*\]/);
            await tab.close();
            await logged(from, /Not listed, its texts would match other pages: Tab\[\d+\] Title\[\*\]/);
            if (/!!-->>CloseTab Tab\[\d+\] Title\[\*\]/.test(log().slice(from))) throw new Error("* was learned");
        },
    },
    {
        name: "a tab whose page sent itself to another site just before the user's close teaches nothing",
        expected: "nothing learned",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/turncoat-link.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            await logged(from, /TitleChanged Tab\[\d+\] Title\[Results\]/);
            await tab.close();
            await logged(from, /Not learned, its page changed without the user: Tab\[\d+\] Title\[Results\]/);
        },
    },
    // More of each kind of pop-up, so that the figures are over more than one sample.
    ...[
        ["five more sized pop-up windows are closed", "pop-up", "popup.html", "http://ads"],
        ["five more pop-ups left at about:blank are closed", "about:blank", "blank.html", "about:blank"],
        ["five more slow adverts are closed before their pages finish", "slow page", "slow-popup.html", "http://ads"],
    ].map(([name, kind, file, url]) => ({
        name,
        expected: "closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/${file}`);
            for (let i = 0; i < 5; ++i) {
                const at = log().length;
                const popup = await opened(session, page, () => page.click("#go"));
                await closedWithin(popup);
                figure(await closeCommanded(at, popup, url), kind);
            }
        },
    })),
    {
        name: "a followed link through a redirect is not undone, its pop-under is closed",
        expected: "pop-under closed, link followed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/pop-under.html`);
            const tab = await opened(session, page, () => page.click("#go"));
            await closedWithin(tab);
            figure(await closeCommanded(from, tab, "http://ads"));
            await until("the opener at the link's end", () => page.url() === `${site("elsewhere")}/story.html`);
            // The core has judged the opener's navigation the user's: nothing will undo it.
            await logged(from, /OpenerNavigated Tab\[\d+\] User\[1\] URL\[http:\/\/elsewhere\.localhost/);
            if (/Tab-under/.test(log().slice(from))) throw new Error("the user's navigation was undone");
            if (page.url() !== `${site("elsewhere")}/story.html`) throw new Error("the opener was sent back");
        },
    },
    {
        name: "a tab the user closes within 3 s is learned and closed the next time",
        expected: "learned, then closed",
        run: async ({ session, page, from, figure }) => {
            await page.goto(`${site("news")}/casino-link.html`);
            const first = await opened(session, page, () => page.click("#go"));
            await logged(from, /TitleChanged Tab\[\d+\] Title\[Casino\]/);
            await first.close();
            const learned = await logged(from, /!!-->>CloseTab Tab\[\d+\] Title\[Casino\]/);
            const again = from + learned.index + learned[0].length;
            const second = await opened(session, page, () => page.click("#go"));
            await closedWithin(second);
            figure(await closeCommanded(again, second, "http://ads"));
        },
    },
    // What the user asks for beyond links, each with the advert that looks most like it.
    ...[
        ["a provider's pay button in its frame opens the provider's window", "pay-frame", "button", "Checkout"],
        ["a provider's input button in its frame sends a blank window to the provider", "pay-frame", "blank", "Receipt"],
        ["a provider's role=button in its frame opens its other host's tab", "pay-frame", "role", "Checkout"],
    ].map(([name, frame, v, title]) => keptScenario(name, `shop-frame.html?frame=${site("pay")}/${frame}.html&v=${v}`, title, clickInFrame)),
    ...[
        ["a click on text in an advert's frame stays a pop-up", "text", "http://ads"],
        ["a click that looks clickable in an advert's frame stays a pop-up", "pointer", "http://ads"],
        ["an advert frame's button to another site stays a pop-up", "elsewhere", "http://casino"],
    ].map(([name, v, url]) => closedScenario(name, `shop-frame.html?frame=${site("ads")}/ad-frame.html&v=${v}`, url, clickInFrame)),
    ...[
        ["a button's window after a slow server is kept", "fetch", "Report"],
        ["an input button's window 3.5 s later is kept", "timer", "Report"],
        ["a clickable card's window after a slow server is kept", "card", "Report"],
    ].map(([name, v, title]) => keptScenario(name, `late.html?v=${v}`, title, click)),
    closedScenario("a click on text whose window comes late stays a pop-up", "late.html?v=text", "http://ads", click),
    ...[
        ["a link to # with a click handler is a button", "hash"],
        ["a javascript: link is a button, its window of another site too", "script"],
        ["a link to a # of the page is a button", "fragment"],
    ].map(([name, v]) => keptScenario(name, `nowhere.html?v=${v}`, "Help", click)),
    closedScenario("a link to another page's # beside an advert leaves the advert a pop-up", "nowhere.html?v=elsewhere",
        "http://ads", click),
    closedScenario("a link to # spread over the page is no control", "nowhere.html?v=overlay", "http://ads", (page) =>
        page.mouse.click(150, 150),
    ),
    ...[
        ["a Ctrl key command of the page is the user's", "Control"],
        ["an Alt key command of the page is the user's", "Alt"],
        ["a Meta key command of the page is the user's", "Meta"],
    ].map(([name, modifier]) => keptScenario(name, "keys.html", "Finder", (page) => chord(page, modifier, "k"))),
    ...[
        ["a window at Space stays a pop-up", " "],
        ["a window at an arrow key stays a pop-up", "ArrowDown"],
        ["a window at a letter stays a pop-up", "k"],
    ].map(([name, key]) => closedScenario(name, "keys.html", "http://news", (page) => page.keyboard.press(key))),
    ...[
        ["a product card with a pointer cursor is the user's", "card", "Lamp"],
        ["an element inside a clickable list item is the user's", "inner", "Chair"],
    ].map(([name, v, title]) => keptScenario(name, `cards.html?v=${v}`, title, click)),
    ...[
        ["a pointer cursor on the body is no control", "body"],
        ["a pointer cursor on a page-sized element is no control", "cover"],
        ["a role of button on the document is no control", "role"],
    ].map(([name, v]) => closedScenario(name, `cards.html?v=${v}`, "http://ads", click)),
    ...[
        ["a form a script submits by requestSubmit() in a click on text is a pop-up", "request"],
        ["a form a script submits by requestSubmit(button) in a click on text is a pop-up", "submitter"],
        ["a form a script submits by submit() in a click on text is a pop-up", "submit"],
    ].map(([name, v]) =>
        closedScenario(name, `script-submit.html?v=${v}`, "http://ads", click, async (page) => {
            // What the browser made of the script's submit: the page titles itself by the event.
            const title = await page.title();
            notes.push(`${v}: ${title === "Script submit" ? "no submit event" : `a submit event, isTrusted ${title.split(" ").pop()}`}`);
        }),
    ),
    ...[
        ["a button that opens five windows has all closed", "five", "http://ads"],
        ["a clickable card that opens two windows has both closed", "card", "http://"],
        ["a link to # that opens three windows has all closed", "nowhere", "http://ads"],
        ["an input button that opens two sized windows has both closed", "sized", "http://"],
    ].map(([name, v, url]) => closedScenario(name, `many.html?v=${v}`, url, click)),
    {
        name: "a link whose click also opens two windows keeps the link's own tab alone",
        expected: "link kept, the others closed",
        run: async ({ session, page, from }) => {
            await page.goto(`${site("news")}/many.html?v=link`);
            const { all } = await openedAll(session, page, () => page.click("#go"));
            await keptBrowsed(from, "Story");
            const tabs = all();
            const story = tabs.filter((t) => t.target.url().startsWith(`${site("news")}/story.html`));
            if (story.length !== 1 || story[0].isClosed()) throw new Error("the link's own tab was not kept");
            for (const t of tabs) if (t !== story[0]) await closedWithin(t);
        },
    },
];

// Each result is printed as it comes, so that a run that hangs still shows how far it got.
let failed = 0;
function result(ok, name, detail = "", ms = 0) {
    if (!ok) failed++;
    const status = (ok ? "pass" : "FAIL").padEnd(4);
    console.log(`${status} ${String(ms).padStart(6)} ms  ${name}${detail ? ` (${detail})` : ""}`);
}
const releaseHost = () => fs.writeFileSync(release, "");
const session = await startBrowser("with-host");
try {
    const page = session.page;
    for (const s of scenarios) {
        if (opts.only && !new RegExp(opts.only).test(s.name)) continue;
        if (s.only && s.only !== opts.browser) {
            console.log(`skip ${"".padStart(9)}  ${s.name} (in ${opts.browser}, ${s.why})`);
            continue;
        }
        const from = log().length;
        const started = Date.now();
        const figure = (times, kind = "pop-up") => figures.push([times, s.name, kind]);
        try {
            await s.run({ session, page, from, figure });
            releaseHost();
            result(true, s.name, s.expected, Date.now() - started);
        } catch (e) {
            releaseHost();
            result(false, s.name, `${s.expected}: ${e.message}`, Date.now() - started);
        }
    }
    // The toolbar button says whether Vellomar answers.
    const badge = await session.badge().catch((e) => `unreadable: ${e.message}`);
    result(badge === "", "the toolbar button shows Vellomar connected", badge && `badge ${badge}`);
} finally {
    await session.browser.close();
}
// The host saves its lists when the browser lets it go.
await until("the host to save its lists", () => fs.existsSync(path.join(lists, "closed.pps")), 10000).catch(() => {});
const closed = readList(path.join(lists, "closed.pps"));
const learned = readList(path.join(lists, "closeit.pps"));
const want = [
    ["They Were Closed holds the advert tabs", closed.some((r) => r.url.endsWith("/advert.html") && r.mark === "tab")],
    ["They Were Closed holds the tab-under", closed.some((r) => r.title === "" && r.url.startsWith(site("ads")))],
    ["Close It learned the casino tab", learned.some((r) => r.title === "Casino" && r.flag === 1 && r.mark === "tab")],
    ["Close It learned no page that closed itself", !learned.some((r) => r.title.startsWith("Signed in"))],
    ["Close It learned no window of tabs the user closed whole", !learned.some((r) => ["Account", "Inbox"].includes(r.title))],
    ["Close It learned the pop-up window", learned.some((r) => r.title === "Offer" && r.flag === 1 && r.mark === "tab")],
    ["Close It learned no title that acts as a wildcard", !learned.some((r) => r.title.startsWith("*") || r.title.endsWith("*"))],
    ["Close It learned no page put there without the user", !learned.some((r) => r.title === "Results")],
];
for (const [name, ok] of want) result(ok, name);
// Without a registered host the extension does nothing, and its button says so.
{
    const name = "without Vellomar the button says so and tabs are left alone";
    const started = Date.now();
    const lonely = await startBrowser("without-host", { withHost: false });
    try {
        await until("the button to say off", async () => (await lonely.badge()) === "off");
        const page = lonely.page;
        await page.goto(`${site("news")}/click-anywhere.html`);
        const tab = await opened(lonely, page, () => page.mouse.click(100, 100));
        await tab.loaded();
        if (tab.isClosed()) throw new Error("a tab was closed without Vellomar");
        result(true, name, "", Date.now() - started);
    } catch (e) {
        result(false, name, e.message, Date.now() - started);
    } finally {
        await lonely.browser.close();
    }
}
// A host that runs while Vellomar does not, and one that gives up on Vellomar: the button says
// which, and the extension tries again by itself (a new hello to the same host, a new host).
{
    const english = JSON.parse(fs.readFileSync(path.join(extension, "_locales", "en", "messages.json"), "utf8"));
    const standIn = path.resolve(import.meta.dirname, "stand_in_host.mjs");
    const count = (lines, what) => lines.filter((line) => line.startsWith(`${what} `)).length;
    const cases = [
        ["unreachable", "with Vellomar not running the button says so and the extension greets the host again",
            "titleNotRunning", (lines) => count(lines, "hello") >= 3 && count(lines, "start") === 1],
        ["unanswered", "with Vellomar not answering the button says so and the extension starts a new host",
            "titleNotAnswering", (lines) => count(lines, "start") >= 3],
    ];
    for (const [mode, name, want, triedAgain] of cases) {
        const started = Date.now();
        const notes = path.join(work, `${mode}.log`);
        const host = path.join(work, `${mode}.sh`);
        fs.writeFileSync(host, `#!/bin/sh\nexec '${process.execPath}' '${standIn}' ${mode} '${notes}' "$@"\n`, { mode: 0o755 });
        const stranded = await startBrowserIn(opts.browser, path.join(work, mode), {
            extension,
            host,
            executable: opts.executable,
        });
        const lines = () => (fs.existsSync(notes) ? fs.readFileSync(notes, "utf8").split("\n") : []);
        try {
            let last = {};
            await until(`the button to say ${english[want].message} and the extension to try again`, async () => {
                last = { badge: await stranded.badge(), title: await stranded.title() };
                return last.badge === "off" && last.title === english[want].message && triedAgain(lines());
            }).catch((e) => {
                throw new Error(`${e.message}; it says ${JSON.stringify(last)}, the host saw ${lines().join(", ")}`);
            });
            result(true, name, "", Date.now() - started);
        } catch (e) {
            result(false, name, e.message, Date.now() - started);
        } finally {
            await stranded.browser.close();
        }
    }
}
// The button speaks the browser's language, from the extension's _locales.
{
    const name = "in a German browser the button says in German that Vellomar is not reached";
    const german = JSON.parse(fs.readFileSync(path.join(extension, "_locales", "de", "messages.json"), "utf8"));
    const started = Date.now();
    const deutsch = await startBrowser("german", { withHost: false, lang: "de" });
    try {
        const want = german.badgeOff.message;
        await until(`the button to say ${want}`, async () => (await deutsch.badge()) === want).catch(async (e) => {
            throw new Error(`${e.message}; it says ${JSON.stringify(await deutsch.badge())}`);
        });
        const title = await deutsch.title();
        if (title !== german.titleUnreachable.message) throw new Error(`its title is ${JSON.stringify(title)}`);
        result(true, name, "", Date.now() - started);
    } catch (e) {
        result(false, name, e.message, Date.now() - started);
    } finally {
        await deutsch.browser.close();
    }
}
// What an administrator sets through the browser's policies: with the notices off, the button
// has no badge while Vellomar is not reached, its title still says so, and the setting of the
// site switch reaches the rest of the extension.
{
    const name = "with the administrator's notices off the button shows no badge and its title still says why";
    if (!takesManagedStorage(opts.browser)) {
        console.log(
            `skip ${"".padStart(9)}  ${name} (in ${opts.browser}, which reads policies from system folders alone; ` +
                `policy_test.mjs covers the extension's reading)`,
        );
    } else {
        const english = JSON.parse(fs.readFileSync(path.join(extension, "_locales", "en", "messages.json"), "utf8"));
        const managed = { notices: false, allowSiteSwitch: false };
        const started = Date.now();
        const quiet = await startBrowser("notices-off", { withHost: false, managed });
        try {
            const read = await quiet.api(() => browser.storage.managed.get(null));
            if (JSON.stringify(read) !== JSON.stringify(managed))
                throw new Error(`the browser's managed storage holds ${JSON.stringify(read)}`);
            // The background's own settings, once it has read them.
            const settings = () =>
                quiet.api(async () => {
                    const background = await browser.runtime.getBackgroundPage();
                    return JSON.stringify([background.noticesShown(), background.siteSwitchAllowed()]);
                });
            await until("the extension to take the settings", async () => (await settings()) === "[false,false]").catch(
                async (e) => {
                    throw new Error(`${e.message}; it has ${await settings()}`);
                },
            );
            await until("the badge to go", async () => (await quiet.badge()) === "").catch(async (e) => {
                throw new Error(`${e.message}; it says ${JSON.stringify(await quiet.badge())}`);
            });
            const title = await quiet.title();
            if (title !== english.titleUnreachable.message) throw new Error(`its title is ${JSON.stringify(title)}`);
            result(true, name, "", Date.now() - started);
        } catch (e) {
            result(false, name, e.message, Date.now() - started);
        } finally {
            await quiet.browser.close();
        }
    }
}
server.close();
for (const [{ command, input, host, gone }, name, kind] of figures)
    console.log(
        `${opts.browser}: ${kind}: click to close command ${command} ms (input to command ${input} ms, ` +
            `host: news to command ${host} ms), click to its end ${gone} ms  (${name})`,
    );
// Median and 90th percentile of the click (and of the page's input) to the close command, by
// kind of pop-up.
for (const kind of new Set(figures.map((f) => f[2]))) {
    for (const [from, key] of [["click", "command"], ["input", "input"]]) {
        const times = figures.filter((f) => f[2] === kind).map((f) => f[0][key]).sort((a, b) => a - b);
        console.log(
            `${opts.browser}: ${kind}: ${from} to close command median ${percentile(times, 50)} ms, ` +
                `p90 ${percentile(times, 90)} ms over ${times.length}`,
        );
    }
}
for (const note of notes) console.log(`${opts.browser}: note: ${note}`);
console.log(`${opts.browser}: wall time ${Date.now() - wallStart} ms`);
if (failed) {
    console.log(`--- host log ---\n${log()}`);
    const err = path.join(work, "host.err");
    if (fs.existsSync(err)) console.log(`--- host stderr ---\n${fs.readFileSync(err, "utf8")}`);
}
if (!opts.keep) fs.rmSync(work, { recursive: true, force: true });
else console.log(`kept ${work}`);
process.exit(failed ? 1 : 0);
