await app.type("#name", secrets.user);
await app.upload("#file", files["a.png"]);
await app.expect(app.locator("h1")).toHaveText(`Welcome ${params.user}`);
