import { login, baseUrl as url } from "./helpers.js";
import * as steps from './steps.js';
import "./side-effects.js";
export const timeout = 30;
export default async function run(app) {
  const t = `${url}/path/${`${1 + 2}`}`;
  const re = /[/]import\//g;
  await login(app, t.replace(re, "")); // export nothing
  /* import { not } from "here"; */
}
export { steps };
