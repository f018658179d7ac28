// A stand-in for vellomar-host.exe in the two states in which it cannot give Vellomar's answer,
// so that the browser test sees what the extension does then:
//   unreachable  the host runs but Vellomar does not: it says "unreachable" once (as the host
//                does, only when that changes) and stays, taking every hello that follows;
//   unanswered   Vellomar runs but does not answer: the host says "unanswered" and ends.
// Each start and each message goes to the log file, a line "<start|type> <pid>".
//
//   node stand_in_host.mjs unreachable|unanswered LOG [the browser's arguments]
import fs from "node:fs";

const [mode, logFile] = process.argv.slice(2);
const note = (what) => fs.appendFileSync(logFile, `${what} ${process.pid}\n`);
function send(message) {
    const body = Buffer.from(JSON.stringify(message), "utf8");
    const head = Buffer.alloc(4);
    head.writeUInt32LE(body.length, 0);
    process.stdout.write(Buffer.concat([head, body]));
}
note("start");
let said = false;
let pending = Buffer.alloc(0);
process.stdin.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= 4 && pending.length >= 4 + pending.readUInt32LE(0)) {
        const length = pending.readUInt32LE(0);
        const message = JSON.parse(pending.subarray(4, 4 + length).toString("utf8"));
        pending = pending.subarray(4 + length);
        note(String(message?.type).replace(/\W/g, "?"));
        if (message?.type !== "hello") continue;
        if (mode === "unanswered") {
            send({ type: "unanswered" });
            process.stdout.end(() => process.exit(0));
            return;
        }
        if (!said) send({ type: "unreachable" });
        said = true;
    }
});
process.stdin.on("end", () => process.exit(0));
