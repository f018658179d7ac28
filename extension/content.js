// Runs in every frame of every web page, about:blank and srcdoc frames included. It tells
// Vellomar what the user really did (a page's script cannot fake an input event): the link,
// image-map area or control activated and where it was, a form submitted, a link's context
// menu; and, in the top frame, the page's title and whether the page closed itself. It
// reads nothing else of the page and keeps nothing.
(() => {
    const send = (message) => {
        try {
            chrome.runtime.sendMessage(message).catch(() => {});
        } catch (e) {
            // The extension was reloaded: this page's copy of the script is orphaned.
        }
    };
    const isTop = window === window.top;
    // The frame's origin; about:blank and srcdoc frames have their parent's.
    const origin = () => (isTop ? "" : String(self.origin));
    const XLINK = "http://www.w3.org/1999/xlink";
    const SVG = "http://www.w3.org/2000/svg";
    const HTML = "http://www.w3.org/1999/xhtml";
    const CONTROL_ROLES = new Set(["button", "link", "menuitem"]);
    const INPUT_CONTROLS = new Set(["submit", "button", "image", "reset"]);

    // The address a link leads to now (a script may have changed it at mousedown), or null.
    // An SVG link's href is an animated string, not a text.
    const linkAddress = (el) => {
        if (el.namespaceURI === HTML && (el.localName === "a" || el.localName === "area")) {
            return el.hasAttribute("href") ? String(el.href) : null;
        }
        if (el.namespaceURI === SVG && el.localName === "a") {
            const value = el.getAttribute("href") ?? el.getAttributeNS(XLINK, "href");
            if (value === null) return null;
            try {
                return new URL(value, el.baseURI).href;
            } catch (e) {
                return null;
            }
        }
        return null;
    };
    // Markup a page can spread over everything says nothing of what the user meant: the
    // document's own elements, and an element that covers most of the viewport (in a frame,
    // of the browser's window, which the top viewport is a little smaller than).
    const pageSized = (el) => {
        if (el === document.documentElement || el === document.body) return true;
        const r = el.getBoundingClientRect();
        const width = Math.max(0, Math.min(r.right, innerWidth) - Math.max(r.left, 0));
        const height = Math.max(0, Math.min(r.bottom, innerHeight) - Math.max(r.top, 0));
        const viewWidth = isTop ? innerWidth : Math.max(innerWidth, outerWidth || screen.width);
        const viewHeight = isTop ? innerHeight : Math.max(innerHeight, outerHeight || screen.height);
        return width * height >= 0.5 * viewWidth * viewHeight;
    };
    const isControl = (el) => {
        const role = el.getAttribute("role");
        if (role && CONTROL_ROLES.has(role.trim().toLowerCase())) return !pageSized(el);
        if (el.namespaceURI !== HTML) return false;
        if (el.localName === "button") return !pageSized(el);
        return el.localName === "input" && INPUT_CONTROLS.has(String(el.type).toLowerCase()) && !pageSized(el);
    };
    // A link that leads nowhere: "javascript:" or a "#" of this very document. It follows
    // nothing and is told as the button it is.
    const leadsNowhere = (url) => {
        if (/^\s*javascript:/i.test(url)) return true;
        const here = (address) => address.split("#")[0];
        return url.includes("#") && here(url) === here(location.href);
    };
    // The element that shows itself clickable where the user clicked: the outermost of the
    // elements around the target with a pointer cursor (which children inherit), unless that is
    // the page or page-sized.
    const pointerElement = (event) => {
        let el = event.composedPath().find((node) => node && node.nodeType === Node.ELEMENT_NODE);
        const pointer = (node) => getComputedStyle(node).cursor === "pointer";
        if (!el || !pointer(el)) return null;
        for (;;) {
            const up = el.parentElement ?? el.getRootNode()?.host;
            if (!up || up.nodeType !== Node.ELEMENT_NODE || !pointer(up)) break;
            el = up;
        }
        return pageSized(el) ? null : el;
    };
    // The innermost link or control on the event's path, through open shadow roots; else an
    // element that shows itself clickable.
    const activated = (event) => {
        for (const node of event.composedPath()) {
            if (!node || node.nodeType !== Node.ELEMENT_NODE) continue;
            const url = linkAddress(node);
            if (url !== null) {
                // A link to nowhere is a button, and spread over the page it is none.
                if (!leadsNowhere(url)) return { control: "link", url, el: node };
                if (!pageSized(node)) return { control: "control", url: "", el: node };
                continue;
            }
            if (isControl(node)) return { control: "control", url: "", el: node };
        }
        const el = pointerElement(event);
        return el ? { control: "pointer", url: "", el } : null;
    };
    const targetOf = (el, own) => {
        const target = own ?? el.getAttribute("target") ?? document.querySelector("base[target]")?.getAttribute("target") ?? "";
        return target.trim().toLowerCase();
    };
    // Whether what the user started goes on in this tab: the top document's own target, or a
    // frame's link to the top.
    const followsHere = (target, newTabClick) => {
        if (newTabClick) return false;
        if (target === "_top") return true;
        return isTop && (target === "" || target === "_self" || target === "_parent");
    };

    // The windows this frame's page asks for (open_word.js tells of each window.open call, the
    // ones the browser blocks too) since the user's last action that was told, in the
    // browsers' user-activation lifetime: one action opens one window.
    const ACTIVATION_MS = 5000;
    let actedAt = -Infinity;
    let opens = 0;
    const tellAction = (message) => {
        actedAt = performance.now();
        opens = 0;
        send(message);
    };
    window.addEventListener(
        "vellomar-open-called",
        () => {
            if (performance.now() - actedAt >= ACTIVATION_MS) return;
            // A page that fakes the word only makes its own windows pop-ups.
            if (++opens === 2) send({ type: "opens", count: opens, origin: origin() });
        },
        true,
    );
    // What the user last pressed or clicked, for the submit that follows it.
    let lastClick = { path: [], at: -Infinity };
    let lastEnter = { target: null, at: -Infinity };
    const SUBMIT_MS = 1000;

    const onClick = (event) => {
        if (!event.isTrusted) return;
        lastClick = { path: event.composedPath(), at: performance.now() };
        const hit = activated(event);
        if (!hit) return;
        const newTab = event.type === "auxclick" || event.ctrlKey || event.metaKey || event.shiftKey;
        const follows =
            hit.control === "link" && !hit.el.hasAttribute("download") && followsHere(targetOf(hit.el), newTab);
        const message = { type: "click", control: hit.control, url: hit.url, origin: origin(), follows };
        tellAction(message);
        if (hit.control !== "link") return;
        // The page's own handlers run after this one and may still change the address: the
        // one that opens counts, so it is told again once they have run.
        const late = () => {
            window.removeEventListener(event.type, late, false);
            const now = linkAddress(hit.el);
            if (now !== null && now !== hit.url) send({ ...message, url: now });
        };
        window.addEventListener(event.type, late, false);
        setTimeout(() => window.removeEventListener(event.type, late, false), 0);
    };
    // Capture on the window: the page's own handlers run after this and cannot hide the click.
    // Enter on a focused link or button is a click too.
    window.addEventListener("click", onClick, true);
    window.addEventListener("auxclick", onClick, true);

    // A key with Ctrl, Alt or Meta is a command to the page; a plain key scrolls or types, and
    // AltGr (which also sets Ctrl and Alt on Windows) types. Enter in a field may submit its form.
    const MODIFIERS = new Set(["Control", "Alt", "Meta", "Shift", "AltGraph", "OS", "CapsLock"]);
    window.addEventListener(
        "keydown",
        (event) => {
            if (!event.isTrusted) return;
            if (event.key === "Enter") lastEnter = { target: event.composedPath()[0] ?? null, at: performance.now() };
            if (!(event.ctrlKey || event.altKey || event.metaKey) || event.repeat) return;
            if (MODIFIERS.has(event.key) || event.getModifierState("AltGraph")) return;
            tellAction({ type: "click", control: "key", url: "", origin: origin(), follows: false });
        },
        true,
    );
    // Whether the user submitted the form: a click on its submitter, or Enter in one of its
    // fields, just before. A script's requestSubmit() fires a trusted submit event, even inside
    // the user's click; submit() fires none.
    const submittedByUser = (form, by) => {
        const now = performance.now();
        if (by && now - lastClick.at < SUBMIT_MS && lastClick.path.includes(by)) return true;
        const field = lastEnter.target;
        return !!field && now - lastEnter.at < SUBMIT_MS && (field.form === form || form.contains(field));
    };
    window.addEventListener(
        "submit",
        (event) => {
            // A submit a script starts with no input of the user's is not the user's.
            if (!event.isTrusted || navigator.userActivation?.isActive === false) return;
            const form = event.target;
            const by = event.submitter;
            if (!submittedByUser(form, by)) return;
            const action = String((by && by.getAttribute("formaction") !== null ? by.formAction : form.action) || location.href);
            const target = targetOf(form, by?.getAttribute("formtarget") ?? undefined);
            tellAction({ type: "click", control: "submit", url: action, origin: origin(), follows: followsHere(target, false) });
        },
        true,
    );

    // The browser's own "Open link in new tab/window" follows a link's context menu.
    window.addEventListener(
        "contextmenu",
        (event) => {
            if (!event.isTrusted) return;
            const hit = activated(event);
            if (hit && hit.control === "link")
                send({ type: "click", control: "menu", url: hit.url, origin: origin(), follows: false });
        },
        true,
    );

    if (!isTop) return;

    // A page that closes itself (window.close), or that a script of its opener closes, is
    // closing before it goes; a tab the user closes is not. Two things tell it, neither of
    // which a page can bring about without really being closed by a script:
    // - window.closed, set only by a real close. It is read when the page's own call returns
    //   (close_word.js tells of it: in Chromium such a page hears no pagehide) and at the
    //   first beforeunload.
    // - a pagehide with no beforeunload before it: the browser asks the page's leave before
    //   the user closes it or sends it elsewhere, but not when the opener's script closes it
    //   (in Chromium that window's window.closed stays false).
    // - a pagehide after the leave with window.closed set, when the page called no close()
    //   while it was leaving: Firefox asks the leave of a window that its opener's script
    //   closes too, and sets window.closed once it goes on, which it does not for the user's
    //   close.
    // The first beforeunload or pagehide reaches this script before any of the page's own
    // handlers, and from then on nothing is believed: a page that calls close() as the user
    // closes it (which sets window.closed in both browsers) is learned like any other. The one
    // exception is the beforeunload that Chromium runs inside the page's own call: a call that
    // returns within the script that the beforeunload came in.
    let unloading = false;
    let leaveInThisScript = false;
    let calledWhileLeaving = false;
    // Firefox takes no message from a page whose window is already closed, but a port opened
    // before carries it.
    let leavePort = null;
    const tellIfClosing = () => {
        if (window.closed) send({ type: "closing" });
    };
    window.addEventListener(
        "vellomar-close-called",
        () => {
            if (!unloading || leaveInThisScript) tellIfClosing();
            if (unloading) calledWhileLeaving = true;
        },
        true,
    );
    window.addEventListener(
        "beforeunload",
        (event) => {
            if (!event.isTrusted || unloading) return;
            tellIfClosing();
            unloading = true;
            try {
                leavePort = chrome.runtime.connect({ name: "leaving" });
            } catch (e) {
                // The extension was reloaded.
            }
            // Until the script that is running returns: a beforeunload the browser sends for
            // the user's close runs no page script around this one.
            leaveInThisScript = true;
            queueMicrotask(() => (leaveInThisScript = false));
        },
        true,
    );
    window.addEventListener(
        "pagehide",
        (event) => {
            if (!event.isTrusted) return;
            if (!unloading) {
                send({ type: "closing" });
            } else if (window.closed && !calledWhileLeaving) {
                try {
                    leavePort?.postMessage({ type: "closing" });
                } catch (e) {
                    // The extension was reloaded.
                }
            }
            unloading = true;
        },
        true,
    );
    // Back from the back-forward cache. (After a leave the user cancelled at the page's prompt,
    // its later close of itself teaches: the safe side.)
    window.addEventListener(
        "pageshow",
        () => {
            unloading = false;
            calledWhileLeaving = false;
            leavePort?.disconnect();
            leavePort = null;
        },
        true,
    );

    let reported = null;
    const reportTitle = () => {
        // A page without a title is shown by the browser under its address.
        const title = document.title || (location.host ? location.host + location.pathname : "");
        if (!title || title === reported) return;
        reported = title;
        send({ type: "title", title });
    };
    const watchTitle = () => {
        reportTitle();
        // A blank window that its opener writes into replaces its whole document.
        const blank = location.href === "about:blank";
        new MutationObserver(reportTitle).observe(blank ? document : document.head || document.documentElement, {
            subtree: true,
            childList: true,
            characterData: true,
        });
    };
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watchTitle);
    else watchTitle();
})();
