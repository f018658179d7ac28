// The browsers of the end-to-end tests: Debian's Chromium or Firefox ESR, headless, with the
// Vellomar extension installed and a native host registered for it, driven by puppeteer-core
// (CDP for Chromium, WebDriver BiDi for Firefox), and the pages they are shown, served on this
// computer. Only `browsers` below knows how each one starts, takes the extension, finds the host
// and shows the button's badge; the scenarios of tabs_e2e.mjs (the Linux tab host) and
// chain_e2e.mjs (the Windows programs under Wine) are written once for both.
import puppeteer from "puppeteer-core";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

export const HOST_NAME = "com.quarnel.vellomar";
export const DEADLINE_MS = 20000;
// The host's manifests as the installer ships them; only the program's path differs here.
const PACKAGING = path.resolve(import.meta.dirname, "../../packaging");
const EXTENSION = path.resolve(import.meta.dirname, "../../extension");

// The shipped manifest of the given name, naming the test's host program.
function hostManifest(file, program) {
    const manifest = JSON.parse(fs.readFileSync(path.join(PACKAGING, file), "utf8"));
    return JSON.stringify({ ...manifest, path: program });
}

export async function until(what, condition, ms = DEADLINE_MS) {
    const end = Date.now() + ms;
    for (;;) {
        const value = await condition();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 100));
    }
}
export const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// ---- list files as the program keeps them ----
export function recordText(title, url, flag = 0) {
    return ["", title, url, "", String(flag), "0", "0"].join("\x01");
}
export function writeList(file, records) {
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
export function readList(file) {
    if (!fs.existsSync(file)) return [];
    const data = fs.readFileSync(file);
    // Version 1 holds the texts in the ANSI code page (Latin-1 for what the tests write).
    const encoding = data.readUInt32LE(0) === 1 ? "latin1" : "utf8";
    const count = data.readInt32LE(4);
    const out = [];
    let at = 8;
    for (let i = 0; i < count; ++i) {
        const length = data.readInt16LE(at);
        at += 2;
        const fields = data.subarray(at, at + Math.max(length, 0)).toString(encoding).split("\x01");
        at += Math.max(length, 0);
        out.push({ title: fields[1], url: fields[2], mark: fields[3], flag: Number(fields[4]) });
    }
    return out;
}

// ---- the pages, served on this computer under names of made-up sites ----
let port = 0;
export const site = (name) => `http://${name}.localhost:${port}`;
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
    "/ad-x-frame.html": () =>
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
    // A ticker whose title changes every millisecond for two seconds, then stays.
    "/ticker.html": () =>
        titled(
            "Ticker 0",
            `<script>
            const began = Date.now();
            let n = 0;
            const tick = setInterval(() => {
                if (Date.now() - began < 2000) document.title = "Ticker " + ++n;
                else { clearInterval(tick); document.title = "Ticker done"; }
            }, 1);
            </script>`,
        ),
    "/ticker-link.html": () =>
        titled("Ticker link", `<a id="go" href="${site("scores")}/ticker.html" target="_blank">Live scores</a>`),
};
// What the user asks for beyond links, and the adverts that look most like it. A page's variant
// is its query's `v`.
const variant = (params, variants) => variants[params.get("v")] ?? Object.values(variants)[0];
const opener = (url, name = "") => `window.open('${url}'${name ? `,'${name}','width=360,height=260'` : ""})`;
// Pages added to the table; a name given twice would hide the page one of its scenarios needs.
function addPages(more) {
    for (const name of Object.keys(more)) if (Object.hasOwn(pages, name)) throw new Error(`page ${name} given twice`);
    Object.assign(pages, more);
}
addPages({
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
const handler = (req, res) => {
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
        res.end(fs.readFileSync(path.join(EXTENSION, "icon128.png")));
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
};

// Serves the pages on a free port of this computer until close().
export async function serveSite() {
    const server = http.createServer(handler);
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
    return server;
}

// ---- what differs between the browsers: start, extension, host registration, badge ----
// Each `start` takes the session's folder and { extension, host, lang, executable }: the
// extension's folder, the host program the manifest names (none: no host registered), the
// browser's language, and another browser program than Debian's.
const browsers = {
    chromium: {
        executable: "/usr/bin/chromium",
        // Fixed by the manifest's key.
        extensionId: "hpeodnjhikonfnnifjefoalijimhbblm",
        async start(dir, { extension, host, lang, executable }) {
            const profile = path.join(dir, "profile");
            // Chromium reads the hosts of a profile of its own from the profile's folder.
            fs.mkdirSync(path.join(profile, "NativeMessagingHosts"), { recursive: true });
            if (host)
                fs.writeFileSync(
                    path.join(profile, "NativeMessagingHosts", `${HOST_NAME}.json`),
                    hostManifest("com.quarnel.vellomar.json", host),
                );
            const browser = await puppeteer.launch({
                browser: "chrome",
                executablePath: executable ?? this.executable,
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
            // The extension taken away and put back, as switching it off and on again does:
            // its worker ends, the host's port with it, and a new worker starts. (Its own
            // chrome.runtime.reload() leaves an extension loaded through CDP unloaded.)
            const reload = async () => {
                await browser.uninstallExtension(id);
                if ((await browser.installExtension(extension)) !== id) throw new Error("the extension came back as another");
            };
            return { browser, page, badge, title, api, reload };
        },
    },
    firefox: {
        executable: "/usr/bin/firefox-esr",
        // The add-on's internal id, fixed so that the test can open one of its pages.
        internalId: "5e2c3a7d-2f8e-4b7a-9c61-3b1d2e4f5a60",
        // What an administrator sets, as the browser's managed storage: Firefox also reads it
        // from a manifest in the user's home folder (policies.json's "3rdparty" section gives
        // the add-on the same). Chromium reads policies from system folders alone.
        manage(dir, extension, values) {
            const addonId = JSON.parse(fs.readFileSync(path.join(extension, "manifest.json"), "utf8"))
                .browser_specific_settings.gecko.id;
            const folder = path.join(dir, "home", ".mozilla", "managed-storage");
            fs.mkdirSync(folder, { recursive: true });
            fs.writeFileSync(
                path.join(folder, `${addonId}.json`),
                JSON.stringify({ name: addonId, description: "set by the test", type: "storage", data: values }),
            );
        },
        async start(dir, { extension, host, lang, executable }) {
            // Firefox reads hosts from the user's home folder alone: each browser gets its own.
            const home = path.join(dir, "home");
            const hosts = path.join(home, ".mozilla", "native-messaging-hosts");
            fs.mkdirSync(hosts, { recursive: true });
            if (host)
                fs.writeFileSync(
                    path.join(hosts, `${HOST_NAME}.json`),
                    hostManifest("com.quarnel.vellomar.firefox.json", host),
                );
            const addonId = JSON.parse(fs.readFileSync(path.join(extension, "manifest.json"), "utf8"))
                .browser_specific_settings.gecko.id;
            const browser = await puppeteer.launch({
                browser: "firefox",
                protocol: "webDriverBiDi",
                executablePath: executable ?? this.executable,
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
            let own = null;
            const openOwn = async () => {
                own = await browser.newPage();
                own.goto(`moz-extension://${this.internalId}/icon16.png`).catch(() => {});
                await until("the add-on's page", () =>
                    own.evaluate(() => typeof browser !== "undefined" && !!browser.action).catch(() => false),
                );
            };
            await openOwn();
            const badge = () => own.evaluate(() => browser.action.getBadgeText({}));
            const title = () => own.evaluate(() => browser.action.getTitle({}));
            // The add-on started anew, as its reload in about:debugging does: its pages close, its
            // event page and the host's port end, and it starts again (with the same internal
            // id, which a new install would not keep).
            const reload = async () => {
                const before = own;
                await before.evaluate(() => void setTimeout(() => browser.runtime.reload(), 0));
                // The driver may not tell of the page's end: a page it no longer finds is gone.
                await until("the add-on's page to close", async () =>
                    before.isClosed() || before.evaluate(() => false).then(() => false, () => true),
                );
                await before.close().catch(() => {});
                await openOwn();
                await page.bringToFront();
            };
            return { browser, page, badge, title, api: (fn, ...args) => own.evaluate(fn, ...args), reload };
        },
    },
};

// Whether the test can set the extension's managed storage in a browser of this kind.
export const takesManagedStorage = (kind) => typeof browsers[kind].manage === "function";

// A browser of the given kind with its profile in `dir` (made when missing; a browser started
// again in the same folder keeps its profile), with the extension and, when `host` names one,
// that host program registered: its `browser`, the `page` where the scenarios act, `badge()` and
// `title()` for the text and the title of the extension's button, `reload()` (the extension
// taken away and put back),
// `api(fn)` to run where the extension's API answers, and the tabs that open, watched to their
// close. `lang` starts the browser in that language instead of English; `managed` gives the
// extension's managed storage these values (in a browser that takesManagedStorage).
export async function startBrowser(
    kind,
    dir,
    { extension = EXTENSION, host = null, lang = "", executable, managed = null } = {},
) {
    fs.mkdirSync(dir, { recursive: true });
    if (managed) {
        if (!takesManagedStorage(kind)) throw new Error(`${kind} takes no managed storage from a test`);
        browsers[kind].manage(dir, path.resolve(extension), managed);
    }
    const session = await browsers[kind].start(dir, { extension: path.resolve(extension), host, lang, executable });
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
export class Tab {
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
export async function opened(session, page, action) {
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
// Every tab that the action opened: the first as it opens, and all of them when asked.
export async function openedAll(session, page, action) {
    const before = new Set(session.browser.targets());
    const first = await opened(session, page, action);
    const all = () =>
        session.browser
            .targets()
            .filter((t) => t.type() === "page" && !before.has(t))
            .map((t) => session.tabOf(t));
    return { first, all };
}
// A frame of another site runs in a process of its own, which takes input only once it has
// painted, and a page paints only in front: a click sent before that is lost under load, as no
// user's click ever is.
export async function paintedFrame(page, selector) {
    await page.bringToFront();
    const frame = await (await page.waitForSelector(selector)).contentFrame();
    await frame.evaluate(
        () => new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted))),
    );
    return frame;
}
export async function clickInFrame(page) {
    const frame = await paintedFrame(page, "#f");
    await (await frame.waitForSelector("#go")).click();
}
export async function chord(page, modifier, key) {
    await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    await page.keyboard.up(modifier);
}
export async function closedWithin(tab) {
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error("the tab stayed open")), DEADLINE_MS);
    });
    await Promise.race([tab.closed, late]).finally(() => clearTimeout(timer));
}

// ---- the host's log: what the core decided, by its lines ----
// `read()` gives the log's text; the scenarios wait for a line after a length of it they noted.
export function hostLog(read) {
    const logged = (from, pattern) => until(pattern.toString(), () => pattern.exec(read().slice(from)));
    const keptBrowsed = (from, title) =>
        logged(from, new RegExp(`\\+TheyWereBrowsed Tab\\[\\d+\\] Title\\[${title}\\]`));
    // From the click that opened a pop-up to the host's close command for it (by the time
    // stamp, minutes:seconds:milliseconds, of the log's lines), from the page's input event to
    // that command, from the host's first news of it to that command, and from the click to the
    // pop-up's end.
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
            input: (stampMs(command) - inHour(Math.round(tab.inputAt ?? tab.actedAt)) + hour) % hour,
            host: (stampMs(command) - stampMs(heard) + hour) % hour,
            gone: tab.closedAt - tab.actedAt,
        };
    }
    return { log: read, logged, keptBrowsed, closeCommanded };
}

// The p-th percentile of sorted numbers.
export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
