// Opens each user guide in headless Chromium at the widths readers meet it at
// (a desktop window, the same at 200 % zoom, a phone) in light and dark mode,
// and fails on any axe-core violation or any sideways scrolling.
//
//   node check_pages.mjs CHROMIUM GUIDE.html...
import { mkdtempSync, rmSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// 640 CSS px is a 1280 px window at 200 % zoom; 400 is a phone, which lays a
// page out at its own width only when the page has a viewport tag.
const WIDTHS = [
  { width: 1280, height: 900, isMobile: false },
  { width: 640, height: 450, isMobile: false },
  { width: 400, height: 800, isMobile: true, hasTouch: true },
];
const SCHEMES = ["light", "dark"];
// Every rule of WCAG 2.2 A and AA (target-size among them: the contents links
// must be 24 px tall) and axe's best practices.
const AXE_RULES = { runOnly: { type: "tag",
  values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa", "best-practice"] } };

const [chromium, ...guides] = process.argv.slice(2);
if (!chromium || guides.length === 0) {
  console.error("usage: node check_pages.mjs CHROMIUM GUIDE.html...");
  process.exit(2);
}

// Without the networking switches Chromium waits on services it cannot reach.
const profile = mkdtempSync(join(tmpdir(), "guide-chromium-"));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});

const problems = [];
try {
  const page = await browser.newPage();
  for (const guide of guides) {
    const url = pathToFileURL(resolve(guide)).href;
    for (const viewport of WIDTHS) {
      for (const scheme of SCHEMES) {
        const where = `${guide} at ${viewport.width} px, ${scheme}`;
        await page.setViewport({ ...viewport, deviceScaleFactor: 1 });
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
        await page.goto(url, { waitUntil: "load" });
        const layout = await page.evaluate(() => ({
          layoutWidth: document.documentElement.clientWidth,
          scrollWidth: document.documentElement.scrollWidth,
          stylesheets: document.styleSheets.length,
        }));
        if (layout.stylesheets === 0) problems.push(`${where}: no stylesheet was loaded`);
        if (layout.layoutWidth !== viewport.width) {
          problems.push(`${where}: the page is laid out ${layout.layoutWidth} px wide, not at the screen's width`);
        }
        if (layout.scrollWidth > layout.layoutWidth) {
          problems.push(`${where}: ${layout.scrollWidth} px wide, scrolls sideways`);
        }
        await page.addScriptTag({ content: axeSource });
        const result = await page.evaluate((rules) => window.axe.run(document, rules), AXE_RULES);
        for (const violation of result.violations) {
          const targets = violation.nodes.slice(0, 3).map((node) => node.target.join(" ")).join(", ");
          problems.push(`${where}: axe ${violation.id} (${violation.impact}) on ${violation.nodes.length} ` +
                        `element(s): ${violation.help}; ${targets}`);
        }
        console.log(`${where}: ${result.violations.length} axe violations, ${result.passes.length} rules pass, ` +
                    `${layout.scrollWidth} px wide`);
      }
    }
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

for (const problem of problems) console.log(problem);
process.exit(problems.length ? 1 : 0);
