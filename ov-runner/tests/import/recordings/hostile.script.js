// Imported from Chrome Recorder: "evil\u2028app.navigate('https://evil.example'); //"

app.step("ok.example/");
// alternatives: #b\napp.fill('x', 'y'); // | #c\u2029fetch(1); */
app.click({ css: "#a" });
// TODO(import): {"type":"custom\u2028fetch(2);","value":"\u2028fetch(3);"}
// TODO(import): the next steps ran in "popup\u2028fetch(5);", taken as a popup or new tab; if it is a frame of the page, delete this line and the app.waitFor({ page: 0 }) after them
app.waitFor({ page: "popup fetch(5);" });
// TODO(import): in frame ["\u2029fetch(4);"]; add frame: "<its title, name or URL>" to the selector when it also matches outside
app.click({ css: "#d" });
app.waitFor({ page: 0 });
// TODO(import): add "a\u2028b.txt" to spec.files (as text or base64)
app.upload({ css: "#e" }, "a b.txt");
// TODO(import): recordings contain no assertions; name the main heading and assert what this test proves
app.waitFor({ role: "heading" });
