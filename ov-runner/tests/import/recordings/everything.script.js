// Imported from Chrome Recorder: "Checkout everything"

app.step("Shop");
// alternatives: #search | xpath///*[@id="search"] | pierce/#search
app.click({ name: "Search" });
app.fill({ css: "#search" }, "red shoes");
app.press("Enter");

app.step("Results");
app.waitFor({ url: "https://shop.example/search?q=red" });
app.click({ text: "Red shoe" }, { count: 2 });
app.hover({ pierce: ".price" });
app.waitFor({ css: ".cart" }, { state: "hidden" });
// TODO(import): conditions not converted: operator, count
// TODO(import): {"expression":"window.ready === true","type":"waitForExpression"}
// TODO(import): {"type":"scroll","x":0,"y":400}
app.select({ css: "select#country" }, "NL");
// alternatives: #pw
// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: password = { secretRef = "…" }
app.fill({ name: "Passwort" }, app.secret("password"));
// TODO(import): add "report.pdf" to spec.files (as text or base64)
app.upload({ css: "input[type=\"file\"]" }, "report.pdf");
// TODO(import): in frame [0, 1]; add frame: "<its title, name or URL>" to the selector when it also matches outside
app.click({ css: "iframe >>>> #pay" });
// TODO(import): the next steps ran in "https://pay.example:8443/popup", taken as a popup or new tab; if it is a frame of the page, delete this line and the app.waitFor({ page: 0 }) after them
app.waitFor({ page: "https://pay.example:8443/popup" });
app.click({ role: "button", name: "Pay" });

app.step("shop.example/done");
app.waitFor({ url: "https://shop.example/done" });
app.waitFor({ page: 0 });
app.click({ name: "Back" });

app.step("Shop (2)");

app.step("shop.example/account");
app.navigate("https://shop.example/account");
// TODO(import): {"key":"Tab","type":"keyDown"}
// TODO(import): {"selectors":[[]],"type":"click"}
// TODO(import): {"key":"Tab","type":"keyUp"}
// TODO(import): {"height":720,"type":"setViewport","width":0}
// TODO(import): {"type":"close"}
// TODO(import): recordings contain no assertions; name the main heading and assert what this test proves
app.waitFor({ role: "heading" });
