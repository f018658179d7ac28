// What an administrator sets through managed storage, as background.js reads it: the real
// script, run in a context of its own with a stand-in for the browser's `chrome` that records
// what the script does to its button. The browser test sets real managed storage in Firefox
// (a user's managed-storage manifest); Chromium reads its policies only from system folders
// (/etc/chromium/policies), which a test may not write, so the reading is covered here.
//
//   node --test tests/browser/policy_test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

const SCRIPT = fs.readFileSync(path.resolve(import.meta.dirname, "../../extension/background.js"), "utf8");
const event = () => {
    const listeners = [];
    return { addListener: (f) => listeners.push(f), listeners };
};

// A browser whose managed storage answers `managed` (a function: the answer of each get), or
// has none (`managed` undefined: chrome.storage is missing).
function browser(managed) {
    const button = { badge: [], title: [] };
    const storageChanged = event();
    const chrome = {
        action: {
            setBadgeText: ({ text }) => button.badge.push(text),
            setBadgeBackgroundColor: () => {},
            setTitle: ({ title }) => button.title.push(title),
        },
        i18n: { getMessage: (name) => ({ badgeOff: "off", titleUnreachable: "unreachable", titleWatched: "watched" })[name] },
        runtime: {
            id: "self",
            // No host registered: the browser refuses at once.
            connectNative: () => {
                throw new Error("Specified native messaging host not found.");
            },
            onMessage: event(),
            onConnect: event(),
        },
        webNavigation: { onCreatedNavigationTarget: event(), onCommitted: event() },
        webRequest: { onBeforeRequest: event() },
        tabs: {
            query: async () => [],
            onCreated: event(),
            onAttached: event(),
            onDetached: event(),
            onRemoved: event(),
        },
        windows: { onRemoved: event() },
    };
    if (managed) chrome.storage = { managed: { get: managed }, onChanged: storageChanged };
    // The script tries again and again to reach a host; its timers keep no test running.
    const context = vm.createContext({
        chrome,
        setTimeout: (fn, ms) => setTimeout(fn, ms).unref(),
        clearTimeout,
        console,
    });
    vm.runInContext(SCRIPT, context, { filename: "background.js" });
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    const settings = () => ({ notices: context.noticesShown(), allowSiteSwitch: context.siteSwitchAllowed() });
    const change = async (area) => {
        for (const f of storageChanged.listeners) f({}, area);
        await settle();
    };
    return { button, settle, settings, change, context };
}

const DEFAULTS = { notices: true, allowSiteSwitch: true };
// What managed storage holds, and the settings the extension then keeps.
const cases = [
    ["nothing set", {}, DEFAULTS],
    ["both set off", { notices: false, allowSiteSwitch: false }, { notices: false, allowSiteSwitch: false }],
    ["notices off alone", { notices: false }, { notices: false, allowSiteSwitch: true }],
    ["the site switch forbidden alone", { allowSiteSwitch: false }, { notices: true, allowSiteSwitch: false }],
    ["values of the wrong type", { notices: "false", allowSiteSwitch: 0 }, DEFAULTS],
    ["null values", { notices: null, allowSiteSwitch: null }, DEFAULTS],
    ["an unknown setting beside a known one", { notices: false, colour: "blue" }, { notices: false, allowSiteSwitch: true }],
    ["a setting of the object's prototype alone", Object.create({ notices: false }), DEFAULTS],
    ["not an object", "notices", DEFAULTS],
    ["null", null, DEFAULTS],
];
for (const [name, values, want] of cases)
    test(`managed storage with ${name}`, async () => {
        const b = browser(async () => values);
        await b.settle();
        assert.deepEqual(b.settings(), want);
    });

test("no managed storage at all, or one that refuses or throws, keeps the defaults silently", async () => {
    const unhandled = [];
    const onUnhandled = (e) => unhandled.push(e);
    process.on("unhandledRejection", onUnhandled);
    try {
        for (const managed of [
            undefined,
            // Firefox with no policy and no managed-storage manifest.
            () => Promise.reject(new Error("Managed storage manifest not found")),
            () => {
                throw new Error("managed storage is not available");
            },
        ]) {
            const b = browser(managed);
            await b.settle();
            assert.deepEqual(b.settings(), DEFAULTS);
        }
        await new Promise((resolve) => setImmediate(resolve));
        assert.deepEqual(unhandled, []);
    } finally {
        process.off("unhandledRejection", onUnhandled);
    }
});

test("with notices off the button has no badge, and its title still says why", async () => {
    const b = browser(async () => ({ notices: false }));
    await b.settle();
    b.context.showState(false);
    assert.equal(b.button.badge.at(-1), "");
    assert.equal(b.button.title.at(-1), "unreachable");
    b.context.showState(true);
    assert.equal(b.button.badge.at(-1), "");
    assert.equal(b.button.title.at(-1), "watched");
});

test("with notices on (the default) the button says off while Vellomar is not reached", async () => {
    const b = browser(async () => ({}));
    await b.settle();
    assert.equal(b.button.badge.at(-1), "off");
    assert.equal(b.button.title.at(-1), "unreachable");
});

test("a change of the managed area is read again and shown at once; other areas are not read", async () => {
    let values = {};
    let reads = 0;
    const b = browser(async () => {
        reads++;
        return values;
    });
    await b.settle();
    assert.equal(b.button.badge.at(-1), "off");
    values = { notices: false, allowSiteSwitch: false };
    await b.change("local");
    assert.equal(reads, 1);
    assert.deepEqual(b.settings(), DEFAULTS);
    await b.change("managed");
    assert.equal(reads, 2);
    assert.deepEqual(b.settings(), { notices: false, allowSiteSwitch: false });
    assert.equal(b.button.badge.at(-1), "", "the badge goes as the notices are switched off");
    values = {};
    await b.change("managed");
    assert.deepEqual(b.settings(), DEFAULTS);
    assert.equal(b.button.badge.at(-1), "off", "the badge comes back as they are switched on");
    assert.equal(b.button.title.at(-1), "unreachable");
});

test("a read that answers after a later one does not bring back the older policy", async () => {
    const answers = [];
    const b = browser(() => new Promise((resolve) => answers.push(resolve)));
    await b.change("managed");
    // The first read (at start) answers last, with what was set before.
    answers[1]({ notices: false });
    answers[0]({});
    await b.settle();
    assert.deepEqual(b.settings(), { notices: false, allowSiteSwitch: true });
});
