await app.goto("https://example.com");
await app.click("text=Sign in");
const n = a / b / c;
if (n > 1) { throw new Error('\u2028 in a string'); }
