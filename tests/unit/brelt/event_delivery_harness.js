'use strict';
// Runs a window's page scripts in a bare script context, registers a page
// callback under a given id, then runs the scripts the host evaluated in the
// window, in order. Prints what the callback received as one JSON line.
// Usage: node event_delivery_harness.js INPUT.json, INPUT holding
// { scripts, origin, handler, evaluated }; origin is the document's origin
// (self.origin).

const fs = require('fs');
const vm = require('vm');
const { webcrypto } = require('crypto');

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const received = [];
const sandbox = {
  console,
  crypto: webcrypto,
  setInterval: () => ({}),
  clearInterval: () => {},
  document: { addEventListener: () => {} },
  __received: received,
  origin: input.origin,
};
const context = vm.createContext(sandbox);
// The page is the main frame's document.
vm.runInContext('globalThis.window = globalThis; globalThis.self = globalThis; globalThis.top = globalThis;', context);
input.scripts.forEach((script, i) => new vm.Script(script, { filename: 'page' + i + '.js' }).runInContext(context));
vm.runInContext(
  'window.__BRELT_INTERNALS__.callbacks.set(' + input.handler + ', (data) => __received.push(data));',
  context);
input.evaluated.forEach((script, i) => new vm.Script(script, { filename: 'eval' + i + '.js' }).runInContext(context));
const handlerLeft = vm.runInContext('window.__BRELT_INTERNALS__.callbacks.has(' + input.handler + ')', context);
console.log(JSON.stringify({ received, handlerLeft }));
