"""Throw-away certificates for the local test servers, made with the openssl command.

A root with an intermediate, a "localhost" / 127.0.0.1 leaf and a leaf for another name
issued by the intermediate, and a "localhost" leaf signed by a second root that no test ever
trusts. Made fresh for every test run; nothing here is trusted outside the tests' own Wine
prefix.
"""
import os
import subprocess

ROOT_NAME = "Grazeling Test Root"
OTHER_NAME = "other.grazeling.test"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def _key_and_request(name, subject, cwd):
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
             "-out", f"{name}.csr", "-subj", f"/CN={subject}", cwd=cwd)


def _self_signed(name, subject, cwd):
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
             "-out", f"{name}.pem", "-days", "3", "-subj", f"/CN={subject}",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash", cwd=cwd)


def _sign(name, issuer, extensions, cwd):
    _write(os.path.join(cwd, f"{name}.ext"), extensions)
    _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem",
             "-CAkey", f"{issuer}.key", "-CAcreateserial", "-days", "2",
             "-sha256", "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=cwd)


_INTERMEDIATE_EXT = """basicConstraints=critical,CA:TRUE,pathlen:0
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
"""


def _leaf_ext(names):
    return f"""basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
subjectAltName={names}
"""


def make(cwd):
    """Writes the certificates under cwd; returns the files each listener presents."""
    os.makedirs(cwd, exist_ok=True)
    _self_signed("root", ROOT_NAME, cwd)
    _self_signed("untrusted_root", "Grazeling Untrusted Root", cwd)
    _key_and_request("intermediate", "Grazeling Test Intermediate", cwd)
    _sign("intermediate", "root", _INTERMEDIATE_EXT, cwd)
    for name, subject, issuer, sans in [
            ("localhost", "localhost", "intermediate", "DNS:localhost,IP:127.0.0.1"),
            ("other", OTHER_NAME, "intermediate", f"DNS:{OTHER_NAME}"),
            ("untrusted", "localhost", "untrusted_root", "DNS:localhost,IP:127.0.0.1")]:
        _key_and_request(name, subject, cwd)
        _sign(name, issuer, _leaf_ext(sans), cwd)
    _openssl("x509", "-in", "root.pem", "-outform", "DER", "-out", "root.der", cwd=cwd)

    def read(name):
        with open(os.path.join(cwd, f"{name}.pem")) as f:
            return f.read()

    chains = {
        "full": read("localhost") + read("intermediate"),
        "no_intermediate": read("localhost"),
        "other_name": read("other") + read("intermediate"),
        "untrusted": read("untrusted") + read("untrusted_root"),
    }
    keys = {"full": "localhost", "no_intermediate": "localhost", "other_name": "other",
            "untrusted": "untrusted"}
    out = {}
    for listener, chain in chains.items():
        path = os.path.join(cwd, f"chain_{listener}.pem")
        _write(path, chain)
        out[listener] = (path, os.path.join(cwd, f"{keys[listener]}.key"))
    return out
