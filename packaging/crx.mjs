// Chrome's and Edge's package of an extension (.crx, format 3), signed with an RSA key, and the
// extension id that a key gives. No third-party code: node:crypto signs, and the few protobuf
// fields of the header are written by hand.
//
//   node crx.mjs pack --zip EXTENSION.zip --key KEY.pem --manifest manifest.json --out OUT.crx [--other-key]
//   node crx.mjs id --key KEY.pem | --manifest manifest.json
//   node crx.mjs key --out KEY.pem       (a new 2048-bit key, for tests; an existing file is kept)
//
// A .crx is "Cr24", the format version 3 and the header's length (both 32-bit little-endian),
// the header (a CrxFileHeader message), then the zip. The header holds one proof
// (sha256_with_rsa, field 2: the public key as DER SubjectPublicKeyInfo, field 1, and the
// signature, field 2) and signed_header_data (field 10000: a SignedData message whose field 1,
// crx_id, is the first 16 bytes of the public key's SHA-256). The signature (RSASSA-PKCS1-v1_5,
// SHA-256) covers "CRX3 SignedData\0", signed_header_data's length (32-bit little-endian),
// signed_header_data and the zip. The extension's id is crx_id written with the letters a to p.
//
// The browser gives an installed .crx the id of the key it is signed with, whatever the
// manifest's "key" says; Vellomar's host admits only the id of the manifest's key. So `pack`
// takes only the key whose public key is the manifest's "key" (the release key), unless
// --other-key says that another id is meant (the tests' key).
import crypto from "node:crypto";
import fs from "node:fs";
import { parseArgs } from "node:util";

const SIGNATURE_CONTEXT = Buffer.from("CRX3 SignedData\0", "latin1");

function fail(message) {
    console.error(`crx: ${message}`);
    process.exit(1);
}

function varint(n) {
    const out = [];
    while (n > 0x7f) {
        out.push((n & 0x7f) | 0x80);
        n >>>= 7;
    }
    out.push(n);
    return Buffer.from(out);
}

// A length-delimited protobuf field (wire type 2).
const field = (number, bytes) => Buffer.concat([varint((number << 3) | 2), varint(bytes.length), bytes]);
const le32 = (n) => {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(n);
    return b;
};

function crxId(publicKeyDer) {
    const hash = crypto.createHash("sha256").update(publicKeyDer).digest().subarray(0, 16);
    return [...hash].map((byte) => String.fromCharCode(97 + (byte >> 4), 97 + (byte & 15))).join("");
}

function publicKeyOf(keyFile) {
    let key;
    try {
        key = crypto.createPrivateKey(fs.readFileSync(keyFile));
    } catch (e) {
        fail(`${keyFile} is not a private key that can be read: ${e.message}`);
    }
    if (key.asymmetricKeyType !== "rsa") fail(`${keyFile} is a ${key.asymmetricKeyType} key; a .crx here is signed with RSA`);
    return { key, der: crypto.createPublicKey(key).export({ type: "spki", format: "der" }) };
}

function manifestKey(manifestFile) {
    const manifest = JSON.parse(fs.readFileSync(manifestFile, "utf8"));
    if (typeof manifest.key !== "string") fail(`${manifestFile} has no "key"`);
    return Buffer.from(manifest.key, "base64");
}

function pack(zip, key, der) {
    const signedHeaderData = field(1, crypto.createHash("sha256").update(der).digest().subarray(0, 16));
    const signature = crypto
        .createSign("sha256")
        .update(Buffer.concat([SIGNATURE_CONTEXT, le32(signedHeaderData.length), signedHeaderData, zip]))
        .sign(key);
    const header = Buffer.concat([field(2, Buffer.concat([field(1, der), field(2, signature)])), field(10000, signedHeaderData)]);
    return Buffer.concat([Buffer.from("Cr24", "latin1"), le32(3), le32(header.length), header, zip]);
}

const [command, ...rest] = process.argv.slice(2);
const { values: opts } = parseArgs({
    args: rest,
    options: {
        zip: { type: "string" },
        key: { type: "string" },
        manifest: { type: "string" },
        out: { type: "string" },
        "other-key": { type: "boolean", default: false },
    },
});
if (command === "pack") {
    if (!opts.zip || !opts.key || !opts.manifest || !opts.out) fail("pack needs --zip, --key, --manifest and --out");
    const { key, der } = publicKeyOf(opts.key);
    const release = manifestKey(opts.manifest);
    if (!der.equals(release)) {
        const message =
            `${opts.key} is not the key whose public key is the manifest's "key": the .crx gets the id ` +
            `${crxId(der)}, not ${crxId(release)}, and Vellomar's host refuses that extension`;
        if (!opts["other-key"]) fail(message);
        console.error(`crx: ${message} (as asked)`);
    }
    fs.writeFileSync(opts.out, pack(fs.readFileSync(opts.zip), key, der));
    console.log(crxId(der));
} else if (command === "id") {
    if (opts.key) console.log(crxId(publicKeyOf(opts.key).der));
    else if (opts.manifest) console.log(crxId(manifestKey(opts.manifest)));
    else fail("id needs --key or --manifest");
} else if (command === "key") {
    if (!opts.out) fail("key needs --out");
    if (fs.existsSync(opts.out)) {
        console.error(`crx: ${opts.out} is there already, and kept`);
        process.exit(0);
    }
    const { privateKey } = crypto.generateKeyPairSync("rsa", { modulusLength: 2048 });
    // "wx": an existing key is never replaced.
    fs.writeFileSync(opts.out, privateKey.export({ type: "pkcs8", format: "pem" }), { flag: "wx", mode: 0o600 });
} else {
    fail("usage: crx.mjs pack|id|key ... (see the top of crx.mjs)");
}
