// Reports the tabs that pages open, and what happens to them, to Vellomar on this computer and
// carries out its verdicts. It decides nothing itself, keeps nothing beyond the tabs it is
// told about while the browser runs, and talks to nothing but Vellomar's native host.
const HOST = "com.quarnel.vellomar";
const MAX_TEXT = 2048;
// Vellomar may close a tab at once; the tab is closed once its page has committed, since a
// tab closed in its very first moments can leave the browser's bookkeeping behind.
const CLOSE_WITHOUT_COMMIT_MS = 3000;
// A host that ended is started again after these waits, the last one repeated until Vellomar
// answers; a host that runs while Vellomar does not is greeted again this often, so that it
// tries again. Only one attempt ever waits.
const RECONNECT_MS = [500, 1000, 2000, 4000];
const HELLO_MS = 2000;
// What may wait to be sent (its size counted in characters of JSON): beyond it, titles give way
// first (the oldest of a tab that has a later one waiting), then commits; an opening, a click,
// a page's many windows or a removal never does, up to a hard bound that only a broken browser
// reaches.
const QUEUE_MESSAGES = 256;
const QUEUE_CHARACTERS = 1 << 20;
const QUEUE_HARD_MESSAGES = 4 * QUEUE_MESSAGES;
// A tab's title goes out at most this often; the last one always goes.
const TITLE_MS = 250;

let port = null;
// Whether Vellomar answered on this port.
let connected = false;
let failures = 0;
let retryTimer = null;
// Tabs that a page opened, and the tabs that opened them.
const involved = new Set();
const committed = new Set();
const closeWhenCommitted = new Map();
// Tabs whose page said it is being closed by a script (its own or its opener's), and when: a
// word older than a moment before the tab's removal was of an earlier page of the tab.
const closingThemselves = new Map();
const CLOSING_WORD_MS = 1500;
// Tabs sent back from a tab-under, with the address they are to show again.
const backTo = new Map();
// A tab's removal is told a moment late, so that its page's last word arrives first.
const REMOVED_DELAY_MS = 300;
// The tabs of each window, by id alone (the browser tells ids without any permission), so
// that a tab removed with its window can say how many tabs the window held: a window of the
// one tab is a pop-up window the user closed, a window of several was not closed for any one
// of its tabs. A closing window's tabs stay counted until the window is gone.
const windowTabs = new Map();
const WINDOW_GONE_MS = 10000;
// Tabs removed while the first count is being taken, so that it does not bring them back.
let removedEarly = new Set();
// The address each tab's top frame last committed, so that the page a tab showed is known at
// once: when a page opens a tab, its own tab may be on its way elsewhere already.
const shown = new Map();
// The navigation under way in each tab's top frame: its request's addresses (through
// redirects) and the origin of the document that started it, as the browser tells it.
const starting = new Map();
const MAX_REDIRECTS = 20;
// Firefox may tell of a navigation's request only after its commit: the commit waits for it
// a moment. One waiting commit a tab.
const REQUEST_WAIT_MS = 500;
const requestWaits = new Map();

// The button's texts are in the browser's language (_locales; English where it has none). Off,
// its title says why: Vellomar not running (the host says so), not answering (the host gave up
// on it), or no host at all (not installed, or it ended).
const OFF_TITLES = {
    unreachable: () => chrome.i18n.getMessage("titleUnreachable"),
    notRunning: () => chrome.i18n.getMessage("titleNotRunning"),
    notAnswering: () => chrome.i18n.getMessage("titleNotAnswering"),
};
function showState(on, reason = "unreachable") {
    connected = on;
    chrome.action.setBadgeText({ text: on ? "" : chrome.i18n.getMessage("badgeOff") });
    chrome.action.setBadgeBackgroundColor({ color: "#b00020" });
    chrome.action.setTitle({ title: on ? chrome.i18n.getMessage("titleWatched") : OFF_TITLES[reason]() });
    policyAfterShowState(on, reason);
}

// A text as Vellomar takes it: well-formed (lone surrogates replaced) and of bounded length.
function text(value) {
    let s = String(value ?? "");
    if (s.length > MAX_TEXT) s = s.slice(0, MAX_TEXT);
    return s.toWellFormed();
}

// One attempt waits at a time: a new host after a wait that grows, or a new hello to a host
// whose Vellomar did not answer. Timers of a worker that the browser stops are lost, and the
// next start connects anew.
function retry(what, ms) {
    if (retryTimer !== null) return;
    retryTimer = setTimeout(() => {
        retryTimer = null;
        what();
    }, ms);
}
function reconnectLater() {
    retry(connect, RECONNECT_MS[Math.min(failures, RECONNECT_MS.length - 1)]);
    failures++;
}
function helloLater() {
    retry(() => {
        if (!port || connected) return;
        post({ type: "hello" });
        helloLater();
    }, HELLO_MS);
}

function connect() {
    if (port) return;
    let opened;
    try {
        opened = chrome.runtime.connectNative(HOST);
    } catch (e) {
        showState(false);
        reconnectLater();
        return;
    }
    port = opened;
    // A host that gave up on Vellomar says so as it ends; any other end is the host's own
    // (not installed, or ended).
    let gaveUp = false;
    opened.onMessage.addListener((message) => {
        if (port !== opened) return;
        if (message?.type === "unanswered") gaveUp = true;
        else if (message?.type === "ready") gaveUp = false;
        onVerdict(message);
    });
    opened.onDisconnect.addListener(() => {
        void chrome.runtime.lastError;
        if (port !== opened) return;
        port = null;
        showState(false, gaveUp ? "notAnswering" : "unreachable");
        if (retryTimer !== null) {
            clearTimeout(retryTimer);
            retryTimer = null;
        }
        reconnectLater();
    });
    post({ type: "hello" });
}

function post(message) {
    if (!port) return;
    try {
        port.postMessage(message);
    } catch (e) {
        // The port is gone; its onDisconnect starts the next attempt.
    }
}

// Messages leave in the order of their events, even when one waits for a look-up. Each entry
// is a message or a function that makes one (null when there is nothing to send).
const outgoing = [];
let outgoingSize = 0;
let pumping = false;
// A message's size as the characters of its JSON. One still to be made (it waits for a look-up)
// counts what it holds already and the longest address or origin it can still take: the
// browser's addresses hold no control characters, so in JSON each character is at most two.
const sizeOf = (message) => JSON.stringify(message).length;
const LOOKED_UP_SIZE = 2 * MAX_TEXT;

function dropOne() {
    // The first entry may be the one being made.
    const candidates = pumping ? outgoing.slice(1) : outgoing;
    const waitingTitles = candidates.filter((e) => e.kind === "title");
    const superseded = waitingTitles.find((e, i) => waitingTitles.slice(i + 1).some((later) => later.tab === e.tab));
    const victim = superseded ?? waitingTitles[0] ?? candidates.find((e) => e.kind === "committed");
    if (!victim) return false;
    outgoing.splice(outgoing.indexOf(victim), 1);
    outgoingSize -= victim.bytes;
    return true;
}
function report(build, kind, tab, bytes = sizeOf(build)) {
    const entry = { build, kind, tab, bytes };
    outgoing.push(entry);
    outgoingSize += entry.bytes;
    while ((outgoing.length > QUEUE_MESSAGES || outgoingSize > QUEUE_CHARACTERS) && dropOne()) {}
    if (outgoing.length > QUEUE_HARD_MESSAGES) {
        outgoing.splice(outgoing.indexOf(entry), 1);
        outgoingSize -= entry.bytes;
    }
    pump();
}
async function pump() {
    if (pumping) return;
    pumping = true;
    try {
        while (outgoing.length) {
            const entry = outgoing[0];
            let message = entry.build;
            try {
                if (typeof message === "function") message = await message();
            } catch (e) {
                message = null;
            }
            // The entry may have been dropped while it was being made: it is always the first.
            if (outgoing[0] === entry) {
                outgoing.shift();
                outgoingSize -= entry.bytes;
            }
            if (message) post(message);
        }
    } finally {
        pumping = false;
    }
}

// A tab's titles: a title that is the last one sent again is not sent, and within TITLE_MS of
// the last one sent only the latest waits, to go when the time is up.
const titles = new Map();
function reportTitle(tab, title) {
    let state = titles.get(tab);
    if (!state) titles.set(tab, (state = { sent: null, at: 0, waiting: null, timer: null }));
    if (state.timer !== null) {
        state.waiting = title;
        return;
    }
    if (title === state.sent) return;
    const wait = state.at + TITLE_MS - Date.now();
    if (wait <= 0) {
        sendTitle(tab, state, title);
        return;
    }
    state.waiting = title;
    state.timer = setTimeout(() => flushTitle(tab), wait);
}
function sendTitle(tab, state, title) {
    state.sent = title;
    state.at = Date.now();
    report({ type: "title", tab, title }, "title", tab);
}
// The waiting title goes now, before what is about to follow it (a commit, a removal).
function flushTitle(tab) {
    const state = titles.get(tab);
    if (!state) return;
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
    const title = state.waiting;
    state.waiting = null;
    if (title !== null && title !== state.sent) {
        sendTitle(tab, state, title);
        // Later changes wait their turn again.
        state.timer = setTimeout(() => flushTitle(tab), TITLE_MS);
    }
}
// The tab's page ends (a commit of another, or the tab's removal): its last title goes first,
// and the next page's titles are news again.
function endTitles(tab) {
    flushTitle(tab);
    const state = titles.get(tab);
    if (state?.timer) clearTimeout(state.timer);
    titles.delete(tab);
}

function closeTab(tab) {
    closeWhenCommitted.delete(tab);
    chrome.tabs.remove(tab).catch(() => {});
}

function onVerdict(message) {
    if (!message || typeof message !== "object") return;
    if (message.type === "ready") {
        failures = 0;
        showState(true);
    } else if (message.type === "unreachable") {
        // The relay runs, but Vellomar itself does not: greeted again, it tries again.
        showState(false, "notRunning");
        helloLater();
    } else if (message.type === "unanswered") {
        // Vellomar runs but did not answer; the host ends, and a new one is started.
        showState(false, "notAnswering");
    } else if (message.type === "close" && Number.isInteger(message.tab)) {
        if (committed.has(message.tab)) closeTab(message.tab);
        else if (!closeWhenCommitted.has(message.tab))
            closeWhenCommitted.set(
                message.tab,
                setTimeout(() => closeTab(message.tab), CLOSE_WITHOUT_COMMIT_MS),
            );
    } else if (message.type === "back" && Number.isInteger(message.tab)) {
        // Back when the entry before is that page; when the tab-under replaced it, going back
        // lands elsewhere or nowhere, and the page is loaded again instead.
        const tab = message.tab;
        const url = typeof message.url === "string" ? message.url : "";
        if (url) backTo.set(tab, url);
        chrome.tabs.goBack(tab).catch(() => {
            backTo.delete(tab);
            if (url) chrome.tabs.update(tab, { url }).catch(() => {});
        });
    }
}

chrome.webNavigation.onCreatedNavigationTarget.addListener((details) => {
    involved.add(details.tabId);
    involved.add(details.sourceTabId);
    // The opener's page before anything else: by the time a look-up answers, a tab-under may
    // have moved the opener to the advert already (Firefox commits it that soon). Both look-ups
    // start now, side by side, and not once the messages before have left.
    const known = shown.get(details.sourceTabId);
    const openerUrl =
        known !== undefined
            ? Promise.resolve(known)
            : chrome.webNavigation
                  .getFrame({ tabId: details.sourceTabId, frameId: 0 })
                  .then((frame) => (frame ? frame.url : ""))
                  .catch(() => "");
    const popup = chrome.tabs
        .get(details.tabId)
        .then((tab) => chrome.windows.get(tab.windowId))
        .then((window) => window.type === "popup")
        .catch(() => false); // gone already: judged as a tab
    const opened = {
        type: "opened",
        tab: details.tabId,
        opener: details.sourceTabId,
        url: text(details.url),
        openerUrl: "",
        popup: false,
    };
    report(
        async () => ({ ...opened, openerUrl: text(await openerUrl), popup: await popup }),
        "opened",
        details.tabId,
        sizeOf(opened) + LOOKED_UP_SIZE,
    );
});

// The origin of a document that starts a navigation: Chromium tells it (initiator, "null" for a
// sandboxed frame), Firefox the document's address (originUrl). "" for the browser's own
// navigations (an address typed, back, forward), and for a document without an address of its
// own (an about:blank frame), whose origin Firefox does not tell.
// An extension's own navigation (ours, going back from a tab-under) counts as the browser's.
function initiatorOf(details) {
    if (typeof details.initiator === "string")
        return /^https?:\/\//i.test(details.initiator) || details.initiator === "null" ? details.initiator : "";
    if (typeof details.originUrl !== "string" || !/^https?:/i.test(details.originUrl)) return "";
    try {
        return new URL(details.originUrl).origin;
    } catch (e) {
        return "";
    }
}
function originOf(url) {
    try {
        return new URL(url).origin;
    } catch (e) {
        return "";
    }
}
chrome.webRequest.onBeforeRequest.addListener(
    (details) => {
        if (details.tabId < 0 || details.frameId !== 0) return;
        const known = starting.get(details.tabId);
        // A redirect goes on with the same request; a new request is a new navigation.
        if (known && known.request === details.requestId) {
            if (known.urls.size < MAX_REDIRECTS) known.urls.add(details.url);
            return;
        }
        starting.set(details.tabId, {
            request: details.requestId,
            urls: new Set([details.url]),
            initiator: initiatorOf(details),
        });
    },
    { urls: ["http://*/*", "https://*/*"], types: ["main_frame"] },
);
// The origin that started the navigation a tab committed at url: from its request, told now
// or within a moment; "" when none is told.
function startedBy(tab, url) {
    const start = starting.get(tab);
    if (start && start.urls.has(url)) {
        starting.delete(tab);
        return Promise.resolve(start.initiator);
    }
    requestWaits.get(tab)?.resolve("");
    return new Promise((resolve) => {
        const wait = {
            url,
            resolve: (initiator) => {
                clearTimeout(wait.timer);
                if (requestWaits.get(tab) === wait) requestWaits.delete(tab);
                resolve(initiator);
            },
        };
        wait.timer = setTimeout(() => wait.resolve(""), REQUEST_WAIT_MS);
        requestWaits.set(tab, wait);
    });
}
chrome.webRequest.onBeforeRequest.addListener(
    (details) => {
        const wait = requestWaits.get(details.tabId);
        if (details.frameId !== 0 || !wait || wait.url !== details.url) return;
        // The listener above has taken the request in already, with its chain's first origin.
        const initiator = starting.get(details.tabId)?.initiator ?? initiatorOf(details);
        starting.delete(details.tabId);
        wait.resolve(initiator);
    },
    { urls: ["http://*/*", "https://*/*"], types: ["main_frame"] },
);

chrome.webNavigation.onCommitted.addListener((details) => {
    if (details.frameId !== 0) return;
    committed.add(details.tabId);
    const previous = shown.get(details.tabId) ?? "";
    shown.set(details.tabId, details.url);
    const qualifiers = details.transitionQualifiers ?? [];
    // Who started the navigation, when the browser tells it for this very one; it matters only
    // for a tab that showed a page (a new tab's first one is told at once). A page back from
    // the back-forward cache makes no request; nor does a page of no site.
    const hadPage = previous !== "" && previous !== "about:blank";
    const initiator =
        hadPage && /^https?:/i.test(details.url) && !qualifiers.includes("forward_back")
            ? startedBy(details.tabId, details.url)
            : Promise.resolve("");
    if (backTo.has(details.tabId)) {
        const url = backTo.get(details.tabId);
        backTo.delete(details.tabId);
        if (details.url !== url) chrome.tabs.update(details.tabId, { url }).catch(() => {});
    }
    if (closeWhenCommitted.has(details.tabId)) {
        clearTimeout(closeWhenCommitted.get(details.tabId));
        closeTab(details.tabId);
        return;
    }
    const known = {
        type: "committed",
        tab: details.tabId,
        url: text(details.url),
        // How the navigation came about, as the browser tells it.
        transition: text(details.transitionType ?? ""),
        qualifiers: qualifiers.slice(0, 16).map((q) => text(q)),
        initiator: "",
        previous: text(previous),
    };
    const message = async () => ({ ...known, initiator: text(await initiator) });
    const bytes = sizeOf(known) + LOOKED_UP_SIZE;
    // Vellomar hears of the tabs that pages opened and their openers, and of any tab that a
    // document of another origin than its page sends elsewhere (a frame's script through
    // window.top, another tab's through window.opener).
    if (involved.has(details.tabId)) {
        endTitles(details.tabId);
        report(message, "committed", details.tabId, bytes);
    } else
        initiator.then((origin) => {
            if (origin !== "" && origin !== originOf(previous)) report(message, "committed", details.tabId, bytes);
        });
});

const CONTROLS = new Set(["link", "control", "submit", "menu", "pointer", "key"]);
chrome.runtime.onMessage.addListener((message, sender) => {
    if (sender.id !== chrome.runtime.id || !sender.tab) return;
    const tab = sender.tab.id;
    const top = sender.frameId === 0;
    if (message?.type === "click" && typeof message.url === "string" && CONTROLS.has(message.control)) {
        report({
            type: "click",
            tab,
            control: message.control,
            url: text(message.url),
            // Any frame may tell of a click; which frame it was, the browser says.
            origin: top ? "" : text(message.origin || sender.origin || "null"),
            follows: message.follows === true,
        }, "click", tab);
    } else if (message?.type === "opens" && Number.isInteger(message.count) && message.count > 0) {
        // A page that asks for more than one window for one action of the user's.
        report(
            {
                type: "opens",
                tab,
                origin: top ? "" : text(message.origin || sender.origin || "null"),
                count: Math.min(message.count, 1000),
            },
            "opens",
            tab,
        );
    } else if (!top) {
        // Titles and closes are the top frame's alone.
    } else if (message?.type === "title" && typeof message.title === "string" && involved.has(tab)) {
        reportTitle(tab, text(message.title));
    } else if (message?.type === "closing") {
        closingThemselves.set(tab, Date.now());
    }
});
// The same word from a page that is already going, on the port it opened as its leave began.
chrome.runtime.onConnect.addListener((leaving) => {
    const sender = leaving.sender;
    if (leaving.name !== "leaving" || sender?.id !== chrome.runtime.id || !sender.tab || sender.frameId !== 0) {
        leaving.disconnect();
        return;
    }
    leaving.onMessage.addListener((message) => {
        if (message?.type === "closing") closingThemselves.set(sender.tab.id, Date.now());
    });
});

function place(tab, windowId) {
    if (!Number.isInteger(tab) || !Number.isInteger(windowId)) return;
    if (!windowTabs.has(windowId)) windowTabs.set(windowId, new Set());
    windowTabs.get(windowId).add(tab);
}
chrome.tabs.onCreated.addListener((tab) => place(tab.id, tab.windowId));
chrome.tabs.onAttached.addListener((tab, info) => place(tab, info.newWindowId));
chrome.tabs.onDetached.addListener((tab, info) => windowTabs.get(info.oldWindowId)?.delete(tab));
chrome.windows.onRemoved.addListener((windowId) => {
    // Its tabs' removals may still be on their way.
    setTimeout(() => windowTabs.delete(windowId), WINDOW_GONE_MS);
});
chrome.tabs
    .query({})
    .then((tabs) => {
        for (const tab of tabs) if (!removedEarly.has(tab.id)) place(tab.id, tab.windowId);
    })
    .catch(() => {})
    .finally(() => (removedEarly = null));

// How many tabs the tab's window held as it began to close; 0 when not known.
function countOnRemoval(tab, removeInfo) {
    removedEarly?.add(tab);
    const tabs = windowTabs.get(removeInfo?.windowId);
    if (!tabs) return 0;
    if (removeInfo.isWindowClosing !== true) {
        tabs.delete(tab);
        return 0;
    }
    const count = tabs.has(tab) ? tabs.size : 0;
    // A window the user kept at a page's "Leave page?" question stays, without this tab.
    setTimeout(() => tabs.delete(tab), WINDOW_GONE_MS);
    return count;
}

chrome.tabs.onRemoved.addListener((tab, removeInfo) => {
    const count = countOnRemoval(tab, removeInfo);
    committed.delete(tab);
    shown.delete(tab);
    starting.delete(tab);
    requestWaits.get(tab)?.resolve("");
    backTo.delete(tab);
    if (closeWhenCommitted.has(tab)) clearTimeout(closeWhenCommitted.get(tab));
    closeWhenCommitted.delete(tab);
    if (!involved.delete(tab)) {
        closingThemselves.delete(tab);
        return;
    }
    const windowClosing = removeInfo?.isWindowClosing === true;
    const removedAt = Date.now();
    setTimeout(() => {
        const said = closingThemselves.get(tab);
        closingThemselves.delete(tab);
        const pageClosed = said !== undefined && removedAt - said < CLOSING_WORD_MS;
        const message = { type: "removed", tab, windowClosing, pageClosed };
        if (windowClosing && count > 0) message.windowTabs = count;
        // After the tab's last title.
        endTitles(tab);
        report(message, "removed", tab);
    }, REMOVED_DELAY_MS);
});

// ---- What an administrator sets through the browser's policies ----
// The browser's managed storage, described by managed_schema.json: Chrome and Edge take it from
// their policies (3rdparty, extensions, the extension's id), Firefox from the "3rdparty" section
// of policies.json. A value that is missing or not of its type keeps its default, and without
// managed storage (no policy set, or Firefox with none) every setting keeps its default, without
// a word. Chromium tells a change at once; Firefox reads its policies as it starts.
const POLICY_DEFAULTS = Object.freeze({ notices: true, allowSiteSwitch: true });
let policy = POLICY_DEFAULTS;
let policyReads = 0;
// What showState showed last (on or off, and why), to show again when the notices are switched.
let shownState = null;

function policyFrom(values) {
    const settings = { ...POLICY_DEFAULTS };
    if (values && typeof values === "object")
        for (const name of Object.keys(POLICY_DEFAULTS))
            if (Object.hasOwn(values, name) && typeof values[name] === typeof POLICY_DEFAULTS[name])
                settings[name] = values[name];
    return Object.freeze(settings);
}

// Whether the button shows its notices. Without them it has no badge, and its title still says
// whether Vellomar is reached.
function noticesShown() {
    return policy.notices;
}

// Whether the user may switch the closing of pop-ups off for a site.
function siteSwitchAllowed() {
    return policy.allowSiteSwitch;
}

// The end of showState: with the notices off, the badge goes again.
function policyAfterShowState(on, reason) {
    shownState = { on, reason };
    if (!policy.notices) chrome.action.setBadgeText({ text: "" });
}

function readPolicy() {
    const read = ++policyReads;
    let values;
    try {
        values = chrome.storage.managed.get(null);
    } catch (e) {
        // No managed storage in this browser.
        return Promise.resolve();
    }
    return Promise.resolve(values).then(
        (values) => {
            // An older read that answers late is of an older policy.
            if (read !== policyReads) return;
            const before = policy;
            policy = policyFrom(values);
            if (before.notices !== policy.notices && shownState !== null) showState(shownState.on, shownState.reason);
        },
        () => {},
    );
}

try {
    chrome.storage.onChanged.addListener((changes, area) => {
        if (area === "managed") readPolicy();
    });
} catch (e) {
    // No storage at all: the defaults stay.
}
readPolicy();

showState(false);
connect();
