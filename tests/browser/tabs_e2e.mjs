// Pop-up tabs end to end: Debian's Chromium or Firefox ESR, headless, with the Vellomar
// extension installed and the Linux build of the tab host registered for it, driven by
// puppeteer-core (CDP for Chromium, WebDriver BiDi for Firefox) against pages served on this
// computer. Every scenario of the table runs in the same browser, one after another; the table,
// the pages and the expected results are the same for both browsers, and only `browsers` below
// knows how each one starts, takes the extension, finds the host and shows the button's badge.
//
//   node tabs_e2e.mjs --browser chromium|firefox --host build/native/tests/browser/vellomar-tabhost --extension extension
import puppeteer from "puppeteer-core";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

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
const HOST_NAME = "com.quarnel.vellomar";
const DEADLINE_MS = 20000;
// The host's manifests as the installer ships them; only the program's path differs here.
const PACKAGING = path.resolve(import.meta.dirname, "../../packaging");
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
    // A click on text, no control: the advert's window is a pop-up.
    "/popup.html": () =>
        titled(
            "Pop-up",
            `<p id="go" onclick="window.open('${site("ads")}/advert.html','ad','width=320,height=240')">Read on</p>`,
        ),
    // A sign-in window that closes itself once done.
    "/signed-in.html": () => titled("Signed in", `<script>setTimeout(() => window.close(), 700)</script>`),
    // The same, from a page that first replaces what a wrapper of close() might call.
    "/signed-in-sly.html": () =>
        titled(
            "Signed in slyly",
            `<script>
            const quiet = () => {};
            EventTarget.prototype.dispatchEvent = quiet;
            window.dispatchEvent = quiet;
            window.Event = function () {};
            Function.prototype.call = quiet;
            Function.prototype.apply = quiet;
            Object.prototype.hasOwnProperty = () => false;
            setTimeout(() => window.close(), 700);
            </script>`,
        ),
    "/sign-in-sly.html": () =>
        titled(
            "Sign in slyly",
            `<button id="go" onclick="window.open('${site("accounts")}/signed-in-sly.html','login3','width=320,height=240')">Sign in</button>`,
        ),
    "/sign-in-closes.html": () =>
        titled(
            "Sign in",
            `<button id="go" onclick="window.open('${site("accounts")}/signed-in.html','login2','width=320,height=240')">Sign in</button>`,
        ),
    "/slow-popup.html": () =>
        titled("Slow pop-up", `<p id="go" onclick="window.open('${site("ads")}/slow.html')">Read on</p>`),
    // A same-site "Sign in" button's sized window is what the user asked for.
    "/sign-in.html": () =>
        titled(
            "Sign in",
            `<button id="go" onclick="window.open('${site("accounts")}/story.html','login','width=320,height=240')">Sign in</button>`,
        ),
    // A link inside a web component's open shadow root.
    "/shadow.html": () =>
        titled(
            "Shadow",
            `<x-card id="card"></x-card><script>
            const root = document.getElementById("card").attachShadow({ mode: "open" });
            root.innerHTML = '<a id="go" href="${site("news")}/story.html" target="_blank"><span>Story</span></a>';
            </script>`,
        ),
    // An SVG link: its href is an animated string.
    "/svg.html": () =>
        titled(
            "SVG",
            `<svg width="200" height="100"><a id="go" href="${site("news")}/story.html" target="_blank">
            <rect width="200" height="100" fill="blue"/></a></svg>`,
        ),
    // A player of another site in a frame, with a link.
    "/player.html": () => titled("Player", `<a id="go" href="${site("news")}/story.html" target="_blank">Watch on the site</a>`),
    "/framed.html": () =>
        titled("Framed", `<iframe id="f" src="${site("video")}/player.html" width="300" height="100"></iframe>`),
    // A blank window its opener writes an advert into.
    "/blank.html": () =>
        titled(
            "Blank",
            `<p id="go" onclick="const w = window.open('', 'ad', 'width=320,height=240'); w.document.write('<b>Buy</b>')">Read on</p>`,
        ),
    // Every click opens a pop-under, and the link the user follows goes on in the tab.
    "/pop-under.html": () =>
        titled(
            "Pop-under",
            `<a id="go" href="${site("news")}/redirect">Story</a><script>
            document.addEventListener("click", () => window.open("${site("ads")}/advert.html"));
            </script>`,
        ),
    "/friend.html": () =>
        titled(
            "Friend",
            `<button id="go" onclick="window.open('${site("friend")}/welcome.html','w','width=320,height=240')">Go</button>`,
        ),
    // Pages of everyday sites the scenarios below open, each with a title of its own.
    ...Object.fromEntries(
        ["Forecast", "Basket", "Results", "Book", "Atlas", "Clip", "Inbox", "Account", "Teaser", "Recipe", "Offer"].map(
            (title) => [`/${title.toLowerCase()}.html`, () => titled(title, title)],
        ),
    ),
    // A page that, as the user closes it, says that it closed itself.
    "/clingy.html": () =>
        titled(
            "Clingy",
            `<script>
            const claim = () => { window.close(); window.dispatchEvent(new Event("vellomar-close-called")); };
            addEventListener("beforeunload", claim);
            addEventListener("pagehide", claim);
            addEventListener("visibilitychange", claim);
            </script>`,
        ),
    "/clingy-link.html": () =>
        titled("Clingy link", `<a id="go" href="${site("deals")}/clingy.html" target="_blank">Deals</a>`),
    // An image map: one area of the picture is a link.
    "/map.html": () =>
        titled(
            "Image map",
            `<img id="go" src="/map.png" usemap="#areas" width="128" height="128" alt="">
            <map name="areas"><area shape="rect" coords="0,0,128,64" href="${site("weather")}/forecast.html" target="_blank" alt="Forecast"></map>`,
        ),
    "/keyboard.html": () =>
        titled("Keyboard", `<p>Shop</p><a id="go" href="${site("shop")}/basket.html" target="_blank">Basket</a>`),
    // Forms the user submits into a new tab: by Enter in the field, and by a button's own target.
    "/search-form.html": () =>
        titled(
            "Search",
            `<form action="${site("search")}/results.html" target="_blank"><input id="q" name="q"></form>`,
        ),
    "/recipe-form.html": () =>
        titled(
            "Recipes",
            `<form action="${site("news")}/nowhere.html" method="post"><input name="dish" value="soup">
            <button id="go" formaction="${site("cook")}/recipe.html" formmethod="get" formtarget="_blank">Print</button></form>`,
        ),
    // Links in frames that have no address of their own.
    "/srcdoc.html": () =>
        titled(
            "Srcdoc",
            `<iframe id="f" width="300" height="80" srcdoc='<a id="go" href="${site("library")}/book.html" target="_blank">Book</a>'></iframe>`,
        ),
    "/blank-frame.html": () =>
        titled(
            "Blank frame",
            `<iframe id="f" width="300" height="80"></iframe><script>
            document.getElementById("f").contentDocument.body.innerHTML =
                '<a id="go" href="${site("atlas")}/atlas.html" target="_blank">Atlas</a>';
            </script>`,
        ),
    // A link that a script sends elsewhere as it is pressed (a click counter), and one that its
    // own click handler changes: the address that opens is the one that counts.
    "/mousedown.html": () =>
        titled(
            "Mousedown",
            `<a id="go" href="${site("news")}/teaser.html" target="_blank"
              onmousedown="this.href = '${site("clicks")}/out'">Story</a>`,
        ),
    "/click-handler.html": () =>
        titled(
            "Click handler",
            `<a id="go" href="${site("news")}/teaser.html" target="_blank"
              onclick="this.href = '${site("kitchen")}/recipe.html'">Recipe</a>`,
        ),
    // Every click opens an advert; the user then types an address.
    "/typed.html": () =>
        titled(
            "Typed",
            `<div style="height:600px">Read on</div><script>
            document.addEventListener("click", () => window.open("${site("ads")}/advert.html"));
            </script>`,
        ),
    // A sign-in window of another site that its opener closes once it is done.
    "/closes-its-window.html": () =>
        titled(
            "Closes its window",
            `<button id="go" onclick="const w = window.open('${site("provider")}/account.html','sso','width=320,height=240');
              setTimeout(() => w.close(), 700)">Sign in with Provider</button>`,
        ),
    "/account-button.html": () =>
        titled(
            "Account button",
            `<button id="go" onclick="window.open('${site("accounts")}/account.html','acct','width=360,height=260')">Account</button>`,
        ),
    // A same-site button's sized window, kept as the user's until the user teaches otherwise.
    "/offer-button.html": () =>
        titled(
            "Offer button",
            `<button id="go" onclick="window.open('${site("shop")}/offer.html','offer','width=340,height=250')">Offer</button>`,
        ),
    // Links that open two fresh tabs in the window they are in.
    "/two-links.html": () =>
        titled(
            "Two links",
            `<a id="one" href="${site("accounts")}/account.html" target="_blank">Account</a>
            <a id="two" href="${site("accounts")}/inbox.html" target="_blank">Inbox</a>`,
        ),
    // A tab-under that leaves no history entry to go back to.
    "/replace-under.html": () =>
        titled(
            "Replace tab-under",
            `<a id="go" href="${site("video")}/clip.html" target="_blank"
              onclick="setTimeout(() => location.replace('${site("ads")}/casino.html'), 300)">Clip</a>`,
        ),
    // A tab of another site, opened by the user's link, that sends the page which opened it to an
    // advert long after (window.opener).
    "/opener-later.html": () =>
        titled(
            "Opener later",
            `<a id="go" href="${site("video")}/sender.html" target="_blank" rel="opener">Clip</a>`,
        ),
    "/sender.html": () =>
        titled("Sender", `<script>setTimeout(() => (window.opener.location = "${site("ads")}/advert.html"), 2500)</script>`),
    // An advert's frame whose "x" sends the page it is in to the advert, and one with a link to
    // the top that the user follows.
    "/ad-frame.html": () =>
        titled("Ad frame", `<iframe id="f" src="${site("ads")}/ad-close.html" width="300" height="100"></iframe>`),
    "/ad-close.html": () =>
        titled("x", `<button id="x" onclick="top.location = '${site("ads")}/advert.html'">x</button>`),
    "/ad-link-frame.html": () =>
        titled("Ad link frame", `<iframe id="f" src="${site("ads")}/ad-link.html" width="300" height="100"></iframe>`),
    "/ad-link.html": () => titled("Offer link", `<a id="x" href="${site("ads")}/offer.html" target="_top">Offer</a>`),
    // A tab-under as soon as the click that opens the user's tab is done (a navigation in the
    // click itself would stop the link's new tab in Chromium).
    "/under-now.html": () =>
        titled(
            "Tab-under now",
            `<a id="go" href="${site("news")}/story.html" target="_blank"
              onclick="setTimeout(() => (location.href = '${site("ads")}/advert.html'))">Story</a>`,
        ),
    // A page that titles itself "*", and one that sends itself to another site a moment after
    // it opened.
    "/star.html": () => titled("*", "Star"),
    "/star-link.html": () => titled("Star link", `<a id="go" href="${site("deals")}/star.html" target="_blank">Star</a>`),
    "/turncoat.html": () =>
        titled("Turncoat", `<script>setTimeout(() => (location.href = "${site("search")}/results.html"), 300)</script>`),
    "/turncoat-link.html": () =>
        titled("Turncoat link", `<a id="go" href="${site("deals")}/turncoat.html" target="_blank">Deals</a>`),
    "/tab-under.html": () =>
        titled(
            "Tab-under",
            `<a id="go" href="${site("news")}/story.html" target="_blank"
              onclick="setTimeout(() => location.href = '${site("ads")}/advert.html', 300)">Story</a>`,
        ),
};
// What the user asks for beyond links, and the adverts that look most like it. A page's variant
// is its query's `v`.
const variant = (params, variants) => variants[params.get("v")] ?? Object.values(variants)[0];
const opener = (url, name = "") => `window.open('${url}'${name ? `,'${name}','width=360,height=260'` : ""})`;
Object.assign(pages, {
    ...Object.fromEntries(
        ["Checkout", "Receipt", "Report", "Help", "Finder", "Product", "Lamp", "Chair"].map((title) => [
            `/${title.toLowerCase()}.html`,
            () => titled(title, title),
        ]),
    ),
    // A provider's own control in its frame on a shop's page: a pay or sign-in button.
    "/pay-frame.html": (params) =>
        titled(
            "Pay",
            variant(params, {
                button: `<button id="go" onclick="${opener(`${site("pay")}/checkout.html`, "paybutton")}">Pay</button>`,
                blank: `<input id="go" type="button" value="Pay" onclick="const w = window.open('', 'payblank', 'width=360,height=260');
                    setTimeout(() => (w.location.href = '${site("pay")}/receipt.html'), 200)">`,
                role: `<span id="go" role="button" tabindex="0" onclick="${opener(`${site("www.pay")}/checkout.html`)}">Sign in</span>`,
            }),
        ),
    // An advert's frame: what it opens goes to its own site, or to another.
    "/ad-frame.html": (params) =>
        titled(
            "Sponsored",
            variant(params, {
                text: `<p id="go" onclick="${opener(`${site("ads")}/advert.html`, "ad")}">Sponsored</p>`,
                pointer: `<div id="go" style="cursor:pointer;width:120px" onclick="${opener(`${site("ads")}/advert.html`)}">Sponsored</div>`,
                elsewhere: `<button id="go" onclick="${opener(`${site("casino")}/casino.html`, "ad")}">Play</button>`,
            }),
        ),
    "/shop-frame.html": (params) =>
        titled(
            "Shop",
            `<iframe id="f" src="${params.get("frame")}?v=${params.get("v")}" width="300" height="80"></iframe>`,
        ),
    // A control whose window waits for a slow server, and a click on text whose window comes as late.
    "/late.html": (params) =>
        titled(
            "Late",
            variant(params, {
                fetch: `<button id="go" onclick="fetch('/answer?ms=2500').then(() => ${opener(`${site("news")}/report.html`)})">Generate PDF</button>`,
                timer: `<input id="go" type="button" value="Export" onclick="setTimeout(() => ${opener(`${site("news")}/report.html`, "pdf")}, 3500)">`,
                card: `<div id="go" style="cursor:pointer;width:200px" onclick="fetch('/answer?ms=2000').then(() => ${opener(`${site("news")}/report.html`)})">Report</div>`,
                text: `<p id="go" onclick="setTimeout(() => ${opener(`${site("ads")}/advert.html`)}, 2500)">Read on</p>`,
            }),
        ),
    // Links that lead nowhere, with a click handler that opens a window; and the adverts like them.
    "/nowhere.html": (params) =>
        titled(
            "Nowhere",
            variant(params, {
                hash: `<a id="go" href="#" onclick="${opener(`${site("news")}/help.html`)}; return false">Help</a>`,
                script: `<a id="go" href="javascript:void(0)" onclick="${opener(`${site("helpdesk")}/help.html`, "help")}">Help</a>`,
                fragment: `<a id="go" href="#help" onclick="${opener(`${site("news")}/help.html`)}">Help</a>`,
                elsewhere: `<a id="go" href="${site("news")}/story.html#top" onclick="${opener(`${site("ads")}/advert.html`)}">More</a>`,
                overlay: `<p>Read on</p><a id="go" href="#" style="position:fixed;inset:0" onclick="${opener(`${site("ads")}/advert.html`)}"></a>`,
            }),
        ),
    // A page's keyboard command opens a window, whatever key opens it.
    "/keys.html": () =>
        titled(
            "Keys",
            `<p>Find with Ctrl+K</p><script>
            addEventListener("keydown", (e) => { if (!["Control", "Alt", "Meta"].includes(e.key)) ${opener(`${site("news")}/finder.html`)}; });
            </script>`,
        ),
    // Elements that show themselves clickable, and markup spread over the page.
    "/cards.html": (params) =>
        titled(
            "Cards",
            variant(params, {
                card: `<div id="go" style="cursor:pointer;width:220px;padding:20px;border:1px solid" onclick="${opener(`${site("shop")}/lamp.html`)}">
                    <b>Lamp</b><p>In stock</p></div>`,
                inner: `<ul><li style="cursor:pointer;width:220px" onclick="${opener(`${site("shop")}/chair.html`)}"><span id="go">Chair</span></li></ul>`,
                body: `<style>body{cursor:pointer}</style><p id="go">Read on</p><script>
                    document.body.addEventListener("click", () => ${opener(`${site("ads")}/advert.html`)});</script>`,
                cover: `<div id="go" style="cursor:pointer;position:fixed;inset:0" onclick="${opener(`${site("ads")}/advert.html`)}">Read on</div>`,
                role: `<script>document.documentElement.setAttribute("role", "button");
                    addEventListener("click", () => ${opener(`${site("ads")}/advert.html`)});</script><p id="go">Read on</p>`,
            }),
        ),
    // A form that a script submits into a new tab as the user clicks on text.
    "/script-submit.html": (params) =>
        titled(
            "Script submit",
            `<form id="f" action="${site("ads")}/advert.html" target="_blank"><input name="q" value="x">
            <button id="hidden" style="display:none">Go</button></form>
            <p id="go" onclick="${variant(params, {
                request: "document.getElementById('f').requestSubmit()",
                submitter: "document.getElementById('f').requestSubmit(document.getElementById('hidden'))",
                submit: "document.getElementById('f').submit()",
            })}">Read on</p><script>
            addEventListener("submit", (e) => (document.title = "Script submit " + e.isTrusted));
            </script>`,
        ),
    // One action, several windows.
    "/many.html": (params) =>
        titled(
            "Many",
            variant(params, {
                five: `<button id="go" onclick="for (let i = 0; i < 5; ++i) ${opener(`${site("ads")}/advert.html?n=`)}">Download</button>`,
                card: `<div id="go" style="cursor:pointer;width:200px" onclick="${opener(`${site("shop")}/lamp.html`)}; ${opener(`${site("ads")}/advert.html`)}">Lamp</div>`,
                nowhere: `<a id="go" href="#" onclick="for (let i = 0; i < 3; ++i) ${opener(`${site("ads")}/advert.html`, "ad")}">Help</a>`,
                sized: `<input id="go" type="button" value="Open" onclick="${opener(`${site("news")}/report.html`, "one")}; ${opener(`${site("ads")}/advert.html`, "two")}">`,
                // Once the link's own tab has opened: a window first would take the browser's leave
                // for the link's too.
                link: `<a id="go" href="${site("news")}/story.html" target="_blank" onclick="setTimeout(() => { ${opener(`${site("ads")}/advert.html`)}; ${opener(`${site("ads")}/casino.html`)} }, 300)">Story</a>`,
            }),
        ),
});
const server = http.createServer((req, res) => {
    const address = new URL(req.url, "http://x");
    const pathname = address.pathname;
    // A server that takes its time to answer.
    if (pathname === "/answer") {
        const timer = setTimeout(() => res.end("ok"), Number(address.searchParams.get("ms")));
        res.on("close", () => clearTimeout(timer));
        return;
    }
    // An advert whose page takes long to finish: its head comes at once, the rest much later.
    if (pathname === "/slow.html") {
        res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
        res.write("<!doctype html><html><head><title>Slow advert</title></head><body>");
        const timer = setTimeout(() => res.end("Buy</body></html>"), 15000);
        res.on("close", () => clearTimeout(timer));
        return;
    }
    if (pathname === "/map.png") {
        res.writeHead(200, { "content-type": "image/png" });
        res.end(fs.readFileSync(path.join(opts.extension, "icon128.png")));
        return;
    }
    // A click counter's redirect to the story.
    if (pathname === "/out") {
        res.writeHead(302, { location: `${site("news")}/story.html` });
        res.end();
        return;
    }
    // A link through a redirect to another site.
    if (pathname === "/redirect") {
        res.writeHead(302, { location: `${site("elsewhere")}/story.html` });
        res.end();
        return;
    }
    const page = pages[pathname];
    res.writeHead(page ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
    res.end(page ? page(address.searchParams) : "not found");
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
port = server.address().port;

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
// The shipped manifest of the given name, naming the test's host.
function hostManifest(file) {
    const manifest = JSON.parse(fs.readFileSync(path.join(PACKAGING, file), "utf8"));
    return JSON.stringify({ ...manifest, path: wrapper });
}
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
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// The host's log line for a tab, after the given length of the log.
const logged = (from, pattern) => until(pattern.toString(), () => pattern.exec(log().slice(from)));

// ---- what differs between the browsers: start, extension, host registration, badge ----
const extension = path.resolve(opts.extension);
const browsers = {
    chromium: {
        executable: "/usr/bin/chromium",
        // Fixed by the manifest's key.
        extensionId: "hpeodnjhikonfnnifjefoalijimhbblm",
        async start(dir, withHost, lang) {
            const profile = path.join(dir, "profile");
            // Chromium reads the hosts of a profile of its own from the profile's folder.
            fs.mkdirSync(path.join(profile, "NativeMessagingHosts"), { recursive: true });
            if (withHost)
                fs.writeFileSync(
                    path.join(profile, "NativeMessagingHosts", `${HOST_NAME}.json`),
                    hostManifest("com.quarnel.vellomar.json"),
                );
            const browser = await puppeteer.launch({
                browser: "chrome",
                executablePath: opts.executable ?? this.executable,
                headless: true,
                userDataDir: profile,
                pipe: true,
                enableExtensions: true,
                // Chromium's pop-up blocker stays on, as a user has it.
                ignoreDefaultArgs: ["--disable-popup-blocking"],
                args: [
                    "--no-sandbox",
                    "--disable-gpu",
                    "--disable-component-update",
                    ...(lang ? [`--lang=${lang}`] : []),
                ],
                // Chromium on Linux takes its language from the environment (chromium-l10n).
                ...(lang ? { env: { ...process.env, LANGUAGE: lang } } : {}),
            });
            const id = await browser.installExtension(extension);
            if (id !== this.extensionId) throw new Error(`the extension came in as ${id}`);
            const page = (await browser.pages())[0] ?? (await browser.newPage());
            // A function run where the extension's API answers, as the browser's own controls act.
            // A worker that has just started may be reached before its API is there: wait for it.
            const api = async (fn, ...args) => {
                const target = await browser.waitForTarget(
                    (t) => t.type() === "service_worker" && t.url().startsWith(`chrome-extension://${id}/`),
                    { timeout: DEADLINE_MS },
                );
                const worker = await target.worker();
                await until("the extension's API", () =>
                    worker.evaluate(() => typeof chrome !== "undefined" && !!chrome.action).catch(() => false),
                );
                return worker.evaluate(fn, ...args);
            };
            const badge = () => api(() => chrome.action.getBadgeText({}));
            const title = () => api(() => chrome.action.getTitle({}));
            return { browser, page, badge, title, api };
        },
    },
    firefox: {
        executable: "/usr/bin/firefox-esr",
        // The add-on's internal id, fixed so that the test can open one of its pages.
        internalId: "5e2c3a7d-2f8e-4b7a-9c61-3b1d2e4f5a60",
        // What an administrator sets, as the browser's managed storage: Firefox also reads it
        // from a manifest in the user's home folder (policies.json's "3rdparty" section gives
        // the add-on the same). Chromium reads policies from system folders alone.
        manage(dir, values) {
            const addonId = JSON.parse(fs.readFileSync(path.join(extension, "manifest.json"), "utf8"))
                .browser_specific_settings.gecko.id;
            const folder = path.join(dir, "home", ".mozilla", "managed-storage");
            fs.mkdirSync(folder, { recursive: true });
            fs.writeFileSync(
                path.join(folder, `${addonId}.json`),
                JSON.stringify({ name: addonId, description: "set by the test", type: "storage", data: values }),
            );
        },
        async start(dir, withHost, lang) {
            // Firefox reads hosts from the user's home folder alone: each browser gets its own.
            const home = path.join(dir, "home");
            const hosts = path.join(home, ".mozilla", "native-messaging-hosts");
            fs.mkdirSync(hosts, { recursive: true });
            if (withHost)
                fs.writeFileSync(
                    path.join(hosts, `${HOST_NAME}.json`),
                    hostManifest("com.quarnel.vellomar.firefox.json"),
                );
            const addonId = JSON.parse(fs.readFileSync(path.join(extension, "manifest.json"), "utf8"))
                .browser_specific_settings.gecko.id;
            const browser = await puppeteer.launch({
                browser: "firefox",
                protocol: "webDriverBiDi",
                executablePath: opts.executable ?? this.executable,
                headless: true,
                userDataDir: path.join(dir, "profile"),
                // System access lets the driver into the add-on's own page, for its badge.
                env: { ...process.env, HOME: home, MOZ_REMOTE_ALLOW_SYSTEM_ACCESS: "1" },
                extraPrefsFirefox: {
                    // Firefox's pop-up blocker stays on, as a user has it.
                    "dom.disable_open_during_load": true,
                    "extensions.webextensions.uuids": JSON.stringify({ [addonId]: this.internalId }),
                    // Another language than English needs Debian's language pack (firefox-esr-l10n-*).
                    ...(lang ? { "intl.locale.requested": lang } : {}),
                },
            });
            const id = await browser.installExtension(extension);
            if (id !== addonId) throw new Error(`the add-on came in as ${id}`);
            const page = (await browser.pages())[0] ?? (await browser.newPage());
            // A page of the add-on's own, where its API answers. The load of an add-on's file
            // is not reported to the driver, so the test waits for the API instead.
            const own = await browser.newPage();
            own.goto(`moz-extension://${this.internalId}/icon16.png`).catch(() => {});
            const api = () =>
                own.evaluate(() => typeof browser !== "undefined" && !!browser.action).catch(() => false);
            await until("the add-on's page", api);
            const badge = () => own.evaluate(() => browser.action.getBadgeText({}));
            const title = () => own.evaluate(() => browser.action.getTitle({}));
            return { browser, page, badge, title, api: (fn, ...args) => own.evaluate(fn, ...args) };
        },
    },
};

// A browser of the kind under test, in its own folder, with the extension and, unless told
// otherwise, the host: its `browser`, the `page` where the scenarios act, `badge()` and `title()`
// for the text and the title of the extension's button, and the tabs that open, watched to their
// close. `lang` starts the browser in that language instead of English; `managed` gives the
// extension's managed storage these values.
async function startBrowser(name, { withHost = true, lang = "", managed = null } = {}) {
    const dir = path.join(work, name);
    fs.mkdirSync(dir);
    if (managed) browsers[opts.browser].manage(dir, managed);
    const session = await browsers[opts.browser].start(dir, withHost, lang);
    const tabs = new Map();
    session.browser.on("targetcreated", (target) => {
        if (target.type() === "page") tabs.set(target, new Tab(target));
    });
    session.browser.on("targetdestroyed", (target) => tabs.get(target)?.gone());
    session.tabOf = (target) => {
        if (!tabs.has(target)) tabs.set(target, new Tab(target));
        return tabs.get(target);
    };
    await session.page.bringToFront();
    return session;
}

// A tab or window that a page opened, with the times of the click that opened it and of its end.
class Tab {
    constructor(target) {
        this.target = target;
        this.actedAt = null;
        this.closedAt = null;
        this.closed = new Promise((resolve) => (this.onClosed = resolve));
    }
    gone() {
        this.closedAt ??= Date.now();
        this.onClosed();
    }
    isClosed() {
        return this.closedAt !== null;
    }
    // As the user closes it: the browser asks the page's leave (beforeunload) first.
    async close() {
        await (await this.target.page()).close({ runBeforeUnload: true });
    }
    async loaded() {
        const page = await this.target.page();
        await until("the tab's page to load", () =>
            page.evaluate(() => document.readyState === "complete").catch(() => false),
        );
    }
}

// A page opens another. Tabs that are kept stay open to the end: closed by the test within
// the seconds of "Check window for", they would be learned.
async function opened(session, page, action) {
    // The page that acts is in front, as it is for a user: a tab in the background does not
    // take a click.
    await page.bringToFront();
    const before = new Set(session.browser.targets());
    const target = session.browser
        .waitForTarget((t) => t.type() === "page" && !before.has(t), { timeout: DEADLINE_MS })
        .then((t) => ({ t }), (error) => ({ error }));
    // The moment the page takes the input, for the figures: the driver's own way there (in
    // Firefox, several WebDriver BiDi round trips) is no time of the browser's or Vellomar's.
    await page
        .evaluate(() => {
            window.vellomarTestInput = null;
            for (const type of ["pointerdown", "keydown"])
                addEventListener(type, (e) => (window.vellomarTestInput ??= performance.timeOrigin + e.timeStamp), {
                    capture: true,
                    once: true,
                });
        })
        .catch(() => {});
    const actedAt = Date.now();
    await action();
    const { t, error } = await target;
    if (error) throw new Error(`no tab opened (${error.message})`);
    const tab = session.tabOf(t);
    tab.actedAt = actedAt;
    tab.inputAt = (await page.evaluate(() => window.vellomarTestInput).catch(() => null)) ?? actedAt;
    return tab;
}
// A frame of another site runs in a process of its own, which takes input only once it has
// painted, and a page paints only in front: a click sent before that is lost under load, as no
// user's click ever is.
async function paintedFrame(page, selector) {
    await page.bringToFront();
    const frame = await (await page.waitForSelector(selector)).contentFrame();
    await frame.evaluate(
        () => new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted))),
    );
    return frame;
}
async function closedWithin(tab) {
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error("the tab stayed open")), DEADLINE_MS);
    });
    await Promise.race([tab.closed, late]).finally(() => clearTimeout(timer));
}
async function keptBrowsed(from, title) {
    await logged(from, new RegExp(`\\+TheyWereBrowsed Tab\\[\\d+\\] Title\\[${title}\\]`));
}

// Figures: from the click that opens a pop-up to the host's close command for it (by the time
// stamp, minutes:seconds:milliseconds, of the host's log lines), from the page's input event to
// that command, from the host's first news of it to that command, and from the click to the
// pop-up's end.
const figures = [];
const stampMs = (m) => (Number(m[1]) * 60 + Number(m[2])) * 1000 + Number(m[3]);
const STAMP = "(\\d\\d):(\\d\\d):(\\d{3}):\\S*";
async function closeCommanded(from, tab, url) {
    const command = await logged(from, new RegExp(`${STAMP} Close Tab\\[(\\d+)\\] Title\\[[^\\]]*\\] URL\\[${url}`));
    const heard = await logged(from, new RegExp(`${STAMP} OpenTab Tab\\[${command[4]}\\]`));
    const inHour = (ms) => {
        const at = new Date(ms);
        return (at.getMinutes() * 60 + at.getSeconds()) * 1000 + at.getMilliseconds();
    };
    const hour = 3600000;
    return {
        command: (stampMs(command) - inHour(tab.actedAt) + hour) % hour,
        input: (stampMs(command) - inHour(Math.round(tab.inputAt)) + hour) % hour,
        host: (stampMs(command) - stampMs(heard) + hour) % hour,
        gone: tab.closedAt - tab.actedAt,
    };
}

// Every tab that the action opened: the first as it opens, and all of them when asked.
async function openedAll(session, page, action) {
    const before = new Set(session.browser.targets());
    const first = await opened(session, page, action);
    const all = () =>
        session.browser
            .targets()
            .filter((t) => t.type() === "page" && !before.has(t))
            .map((t) => session.tabOf(t));
    return { first, all };
}
const click = (page) => page.click("#go");
async function clickInFrame(page) {
    const frame = await paintedFrame(page, "#f");
    await (await frame.waitForSelector("#go")).click();
}
async function chord(page, modifier, key) {
    await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    await page.keyboard.up(modifier);
}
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
            await until("the opener back on its page", () => page.url() === start);
            if (tab.isClosed()) throw new Error("the user's tab was closed");
        },
    },
    {
        name: "an advert frame's x that sends the page elsewhere is undone",
        expected: "undone",
        run: async ({ page, from }) => {
            const start = `${site("news")}/ad-frame.html`;
            await page.goto(start);
            const frame = await paintedFrame(page, "#f");
            await (await frame.waitForSelector("#x")).click();
            const undone = await logged(
                from,
                /Taken over Tab\[\d+\] By\[http:\/\/ads\.localhost[^\]]*\] URL\[http:\/\/ads\.localhost[^\]]*\] Back To\[([^\]]*)\]/,
            );
            if (undone[1] !== start) throw new Error(`sent back to ${undone[1]}`);
            await until("the page back", () => page.url() === start);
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
    if (!browsers[opts.browser].manage) {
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
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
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
