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
    const isControl = (el) => {
        const role = el.getAttribute("role");
        if (role && CONTROL_ROLES.has(role.trim().toLowerCase())) return true;
        if (el.namespaceURI !== HTML) return false;
        if (el.localName === "button") return true;
        return el.localName === "input" && INPUT_CONTROLS.has(String(el.type).toLowerCase());
    };
    // The innermost link or control on the event's path, through open shadow roots.
    const activated = (event) => {
        for (const node of event.composedPath()) {
            if (!node || node.nodeType !== Node.ELEMENT_NODE) continue;
            const url = linkAddress(node);
            if (url !== null) return { control: "link", url, el: node };
            if (isControl(node)) return { control: "control", url: "", el: node };
        }
        return null;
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

    const onClick = (event) => {
        if (!event.isTrusted) return;
        const hit = activated(event);
        if (!hit) return;
        const newTab = event.type === "auxclick" || event.ctrlKey || event.metaKey || event.shiftKey;
        const follows =
            hit.control === "link" && !hit.el.hasAttribute("download") && followsHere(targetOf(hit.el), newTab);
        const message = { type: "click", control: hit.control, url: hit.url, origin: origin(), follows };
        send(message);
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

    window.addEventListener(
        "submit",
        (event) => {
            // A submit a script starts with no input of the user's is not the user's.
            if (!event.isTrusted || navigator.userActivation?.isActive === false) return;
            const form = event.target;
            const by = event.submitter;
            const action = String((by && by.getAttribute("formaction") !== null ? by.formAction : form.action) || location.href);
            const target = targetOf(form, by?.getAttribute("formtarget") ?? undefined);
            send({ type: "click", control: "submit", url: action, origin: origin(), follows: followsHere(target, false) });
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
