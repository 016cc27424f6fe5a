"""Writes the winget manifests of package Velmora.Velmora (a multi-file set:
version, installer, default locale) for the setup programs in DIST:

    winget.py DIST VERSION BASE_URL

into DIST/winget/. BASE_URL is where the setup programs will be downloaded
from: each installer's URL is BASE_URL/<its file name>. Written as plain text
in a fixed order, so the same inputs give the same bytes.
"""
import hashlib
import os
import sys

PACKAGE = "Velmora.Velmora"
MANIFEST_VERSION = "1.6.0"
# Architecture, the setup's file name pattern, and the scopes with their switches.
INSTALLERS = [("x64", "Velmora-{v}-setup-x64.exe"), ("x86", "Velmora-{v}-setup-x86.exe")]
SCOPES = [("user", "/CurrentUser"), ("machine", "/AllUsers")]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest().upper()


def quoted(text):
    """A YAML double-quoted scalar."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def head(version):
    return [f"PackageIdentifier: {PACKAGE}", f"PackageVersion: {quoted(version)}"]


def tail(kind):
    return [f"ManifestType: {kind}", f"ManifestVersion: {MANIFEST_VERSION}", ""]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    dist, version, base = sys.argv[1], sys.argv[2], sys.argv[3].rstrip("/")
    out = os.path.join(dist, "winget")
    os.makedirs(out, exist_ok=True)

    files = {}
    files[f"{PACKAGE}.yaml"] = head(version) + [
        "DefaultLocale: en-US"] + tail("version")

    installer = head(version) + [
        "InstallerType: nullsoft",
        "InstallModes:", "- interactive", "- silent", "- silentWithProgress",
        "UpgradeBehavior: install",
        "Installers:"]
    for arch, pattern in INSTALLERS:
        name = pattern.format(v=version)
        digest = sha256(os.path.join(dist, name))
        for scope, switch in SCOPES:
            installer += [
                f"- Architecture: {arch}",
                f"  Scope: {scope}",
                f"  InstallerUrl: {quoted(base + '/' + name)}",
                f"  InstallerSha256: {digest}",
                "  InstallerSwitches:",
                f"    Custom: {switch}"]
            if scope == "machine":
                installer.append("  ElevationRequirement: elevatesSelf")
    files[f"{PACKAGE}.installer.yaml"] = installer + tail("installer")

    files[f"{PACKAGE}.locale.en-US.yaml"] = head(version) + [
        "PackageLocale: en-US",
        "Publisher: The Velmora authors",
        "PackageName: Velmora",
        "License: MIT",
        "ShortDescription: An endless space battle as a screen saver.",
        "Tags:", "- screensaver", "- space"] + tail("defaultLocale")

    for name, lines in sorted(files.items()):
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    main()
