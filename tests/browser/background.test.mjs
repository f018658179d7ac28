// The extension's background script on its own, in a stand-in of the browser's API with a
// clock the test moves: how it reconnects, how often it greets a host whose Vellomar is not
// running, and the bounds of what waits to be sent.
//
//   node --test tests/browser/background.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";

const SOURCE = fs.readFileSync(path.resolve(import.meta.dirname, "../../extension/background.js"), "utf8");

// A browser of one window, its clock and timers, and the ports the script opens; `managed`, when
// given, answers each read of the managed storage.
function browser({ managed } = {}) {
    let now = 1_000_000;
    const timers = new Map();
    let nextTimer = 1;
    const event = () => {
        const listeners = [];
        return { addListener: (f) => listeners.push(f), fire: (...a) => listeners.forEach((f) => f(...a)) };
    };
    const ports = [];
    const lookups = [];
    const chrome = {
        action: {
            setBadgeText: (b) => (world.badge = b.text),
            setBadgeBackgroundColor() {},
            setTitle: (t) => (world.title = t.title),
        },
        i18n: { getMessage: (name) => name },
        runtime: {
            id: "self",
            lastError: undefined,
            onMessage: event(),
            onConnect: event(),
            connectNative() {
                const port = { posted: [], onMessage: event(), onDisconnect: event(), postMessage: (m) => port.posted.push(m) };
                ports.push(port);
                return port;
            },
        },
        webNavigation: {
            onCreatedNavigationTarget: event(),
            onCommitted: event(),
            getFrame: async () => ({ url: "http://news.example/" }),
        },
        webRequest: { onBeforeRequest: event() },
        // A tab's look-up waits until the test lets it go.
        tabs: {
            get: (tab) => new Promise((resolve) => lookups.push(() => resolve({ id: tab, windowId: 1 }))),
            query: async () => [],
            remove: async () => {},
            goBack: async () => {},
            update: async () => {},
            onCreated: event(),
            onAttached: event(),
            onDetached: event(),
            onRemoved: event(),
        },
        windows: { get: async () => ({ type: "normal" }), onRemoved: event() },
    };
    if (managed) chrome.storage = { managed: { get: async () => managed() }, onChanged: event() };
    const FakeDate = { now: () => now };
    const world = {
        chrome,
        ports,
        timers,
        title: "",
        badge: "",
        now: () => now,
        // Lets every waiting look-up go, and what waits on them run.
        async settle() {
            for (let i = 0; i < 2000; ++i) {
                while (lookups.length) lookups.shift()();
                await new Promise((r) => setImmediate(r));
            }
        },
        // Moves the clock, running each timer that comes due in order.
        advance(ms) {
            const end = now + ms;
            for (;;) {
                const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
                if (!due) break;
                timers.delete(due[0]);
                now = Math.max(now, due[1].at);
                due[1].fn();
            }
            now = end;
        },
        page: (tab, message) => chrome.runtime.onMessage.fire(message, { id: "self", tab: { id: tab }, frameId: 0 }),
        open: (tab, opener = 1) =>
            chrome.webNavigation.onCreatedNavigationTarget.fire({ tabId: tab, sourceTabId: opener, url: `http://ads.example/${tab}` }),
    };
    const context = vm.createContext({
        chrome,
        Date: FakeDate,
        setTimeout: (fn, ms) => {
            const id = nextTimer++;
            timers.set(id, { fn, at: now + Math.max(0, ms ?? 0) });
            return id;
        },
        clearTimeout: (id) => timers.delete(id),
        Promise,
        JSON,
        Map,
        Set,
        Math,
        Number,
        String,
    });
    vm.runInContext(SOURCE, context);
    return world;
}
const sent = (port, type) => port.posted.filter((m) => m.type === type);

test("a port that ends is opened again after a growing wait, started over by ready", () => {
    const w = browser();
    assert.equal(w.ports.length, 1);
    const waits = [];
    for (let i = 0; i < 6; ++i) {
        w.ports.at(-1).onDisconnect.fire();
        assert.equal(w.timers.size, 1, "one attempt waits");
        const [timer] = w.timers.values();
        waits.push(timer.at - w.now());
        const count = w.ports.length;
        w.advance(4000);
        assert.equal(w.ports.length, count + 1);
    }
    assert.deepEqual(waits, [500, 1000, 2000, 4000, 4000, 4000]);
    assert.equal(w.title, "titleUnreachable");
    w.ports.at(-1).onMessage.fire({ type: "ready", name: "Vellomar" });
    assert.equal(w.title, "titleWatched");
    w.ports.at(-1).onDisconnect.fire();
    const count = w.ports.length;
    w.advance(499);
    assert.equal(w.ports.length, count, "not before the first wait");
    w.advance(1);
    assert.equal(w.ports.length, count + 1, "after ready the waits start over");
});

test("while the host says Vellomar is not running, a hello goes every 2 s, until ready", () => {
    const w = browser();
    const port = w.ports[0];
    assert.equal(sent(port, "hello").length, 1);
    port.onMessage.fire({ type: "unreachable" });
    assert.equal(w.title, "titleNotRunning");
    // A second word of it starts no second loop.
    port.onMessage.fire({ type: "unreachable" });
    w.advance(10_000);
    assert.equal(sent(port, "hello").length, 1 + 5);
    assert.ok(w.timers.size <= 1, "one attempt waits");
    port.onMessage.fire({ type: "ready", name: "Vellomar" });
    w.advance(10_000);
    assert.equal(sent(port, "hello").length, 1 + 5, "no hello once Vellomar answered");
    assert.equal(w.ports.length, 1, "the same host all along");
});

test("a host that gives up on Vellomar: the title says it does not answer, and a new host comes", () => {
    const w = browser();
    w.ports[0].onMessage.fire({ type: "unanswered" });
    w.ports[0].onDisconnect.fire();
    assert.equal(w.title, "titleNotAnswering");
    w.advance(500);
    assert.equal(w.ports.length, 2);
    // A host that then cannot be started is no host that gave up.
    w.ports[1].onDisconnect.fire();
    assert.equal(w.title, "titleUnreachable");
});

test("a tab's titles: the same one is not sent again, at most four a second, the last always", async () => {
    const w = browser();
    w.open(7);
    await w.settle();
    for (let ms = 0; ms < 2000; ++ms) {
        w.page(7, { type: "title", title: `Ticker ${Math.floor(ms / 3)}` });
        w.advance(1);
    }
    w.page(7, { type: "title", title: "Ticker done" });
    w.page(7, { type: "title", title: "Ticker done" });
    w.advance(1000);
    await w.settle();
    const titles = sent(w.ports[0], "title").map((m) => m.title);
    assert.ok(titles.length <= 2 * 4 + 2, `${titles.length} titles`);
    assert.equal(titles.at(-1), "Ticker done");
    assert.equal(titles.filter((t) => t === "Ticker done").length, 1);
});

test("a removal goes after its tab's last title", async () => {
    const w = browser();
    w.open(7);
    await w.settle();
    w.page(7, { type: "title", title: "One" });
    w.page(7, { type: "title", title: "Two" });
    w.chrome.tabs.onRemoved.fire(7, { windowId: 1, isWindowClosing: false });
    w.advance(300);
    await w.settle();
    const types = w.ports[0].posted.filter((m) => m.tab === 7).map((m) => (m.type === "title" ? m.title : m.type));
    assert.deepEqual(types, ["opened", "One", "Two", "removed"]);
});

test("what waits to be sent is bounded: titles give way, never an opening, a click or a removal", async () => {
    const w = browser();
    // Every message waits behind the first opening's look-up.
    const tabs = Array.from({ length: 100 }, (_, i) => 100 + i);
    for (const tab of tabs) w.open(tab);
    for (const round of ["A", "B", "C"]) {
        for (const tab of tabs) w.page(tab, { type: "title", title: `${round}${tab}` });
        w.advance(250);
    }
    for (const tab of tabs.slice(0, 20)) w.page(tab, { type: "click", control: "link", url: "http://news.example/" });
    for (const tab of tabs.slice(0, 20)) w.chrome.tabs.onRemoved.fire(tab, { windowId: 1, isWindowClosing: false });
    w.advance(300);
    await w.settle();
    const posted = w.ports[0].posted.filter((m) => m.type !== "hello");
    assert.ok(posted.length <= 256 + 20, `${posted.length} sent`);
    assert.deepEqual(sent(w.ports[0], "opened").map((m) => m.tab), tabs, "every opening, in order");
    assert.equal(sent(w.ports[0], "click").length, 20);
    assert.equal(sent(w.ports[0], "removed").length, 20);
    for (const tab of tabs) {
        const own = posted.filter((m) => m.tab === tab).map((m) => m.type === "title" ? m.title : m.type);
        assert.equal(own[0], "opened", `tab ${tab} opened first`);
        const titles = own.filter((t) => /^[ABC]/.test(t));
        assert.equal(titles.at(-1), `C${tab}`, `tab ${tab}'s last title arrived`);
    }
});

test("notices switched by the administrator show the button again with the reason it had", async () => {
    let values = {};
    const w = browser({ managed: () => values });
    await w.settle();
    w.ports[0].onMessage.fire({ type: "unreachable" });
    assert.deepEqual([w.badge, w.title], ["badgeOff", "titleNotRunning"]);
    values = { notices: false };
    w.chrome.storage.onChanged.fire({}, "managed");
    await w.settle();
    assert.deepEqual([w.badge, w.title], ["", "titleNotRunning"]);
    values = {};
    w.chrome.storage.onChanged.fire({}, "managed");
    await w.settle();
    assert.deepEqual([w.badge, w.title], ["badgeOff", "titleNotRunning"]);
});
