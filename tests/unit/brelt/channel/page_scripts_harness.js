'use strict';
// Runs the channel's page scripts in a bare script context with small stand-ins
// for the web view (window, fetch, the message port, timers, the document) and
// checks one scenario. Usage: node page_scripts_harness.js INPUT.json
// INPUT holds { scenario, form, key, scripts, core, origin, extra }, origin
// being the document's (self.origin). Prints one line per check and exits
// non-zero when any check fails.

const assert = require('assert');
const fs = require('fs');
const vm = require('vm');
const { webcrypto } = require('crypto');

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const WARNING = 'IPC custom protocol failed, Brelt will now use the postMessage interface instead';

function makePage(options = {}) {
  const log = { warn: [], error: [], posted: [], fetches: [], intervals: [], listeners: {} };
  const sandbox = {
    console: {
      warn: (...args) => log.warn.push(args),
      error: (...args) => log.error.push(args),
      log: (...args) => console.log(...args),
    },
    __testPost: (text) => log.posted.push(text),
    origin: options.origin !== undefined ? options.origin : input.origin,
    Headers,
    Response,
    crypto: webcrypto,
    setInterval: (fn, ms) => {
      const timer = { fn, ms, cleared: false };
      log.intervals.push(timer);
      return timer;
    },
    clearInterval: (timer) => {
      if (timer) timer.cleared = true;
    },
    fetch: (url, init) => {
      log.fetches.push({ url, init });
      return options.fetch ? options.fetch(url, init, log.fetches.length) : new Promise(() => {});
    },
    document: {
      addEventListener: (type, fn) => {
        (log.listeners[type] = log.listeners[type] || []).push(fn);
      },
    },
  };
  // A frame of a page unless options.main: the top is then another window, and
  // location.ancestorOrigins names the origins of the frames above.
  sandbox.location = { ancestorOrigins: options.ancestors || [] };
  const context = vm.createContext(sandbox);
  vm.runInContext('globalThis.window = globalThis; globalThis.self = globalThis;', context);
  vm.runInContext(options.main ? 'globalThis.top = globalThis;' : 'globalThis.top = {};', context);
  const page = {
    log,
    window: vm.runInContext('window', context),
    run(script, name) {
      new vm.Script(script, { filename: name }).runInContext(context);
    },
    eval(code) {
      return vm.runInContext(code, context);
    },
    runAll() {
      input.scripts.forEach((script, i) => page.run(script, 'script' + i + '.js'));
    },
    tick() {
      for (const timer of log.intervals) if (!timer.cleared) timer.fn();
    },
  };
  return page;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));
async function settleMany(n = 10) {
  for (let i = 0; i < n; i += 1) await settle();
}

function jsonResponse(body, verdict) {
  const headers = { 'Content-Type': 'application/json' };
  if (verdict) headers['Brelt-Response'] = verdict;
  return Promise.resolve(new Response(body, { status: 200, headers }));
}

function ipcAddress(cmd) {
  const encoded = encodeURIComponent(cmd);
  return input.form === 'Native' ? 'ipc://localhost/' + encoded : 'http://ipc.localhost/' + encoded;
}

// Checks run at once, in the order the scenario reaches them.
const results = [];
function check(name, body) {
  try {
    body();
    results.push({ name, failure: null });
  } catch (e) {
    results.push({ name, failure: e && e.message ? e.message : String(e) });
  }
}

const scenarios = {};

scenarios.globals = () => {
  const page = makePage();
  const w = page.window;
  const descriptor = (object, name) => Object.getOwnPropertyDescriptor(object, name);
  const expectations = [
    () => {
      assert.ok(Object.isFrozen(w.ipc), 'ipc is frozen');
      w.ipc.postMessage('hello');
      assert.deepStrictEqual(page.log.posted, ['hello']);
      assert.strictEqual(w.isBrelt, undefined, 'isBrelt comes later');
    },
    () => {
      assert.strictEqual(w.isBrelt, true);
      assert.strictEqual(descriptor(w, 'isBrelt').writable, false);
      assert.strictEqual(descriptor(w, '__BRELT_INTERNALS__').writable, false);
      assert.deepStrictEqual(Object.keys(w.__BRELT_INTERNALS__), ['plugins']);
      assert.deepStrictEqual(Object.keys(w.__BRELT_INTERNALS__.plugins), []);
    },
    () => {
      assert.strictEqual(typeof w.__BRELT_INTERNALS__.postMessage, 'function');
      assert.strictEqual(descriptor(w.__BRELT_INTERNALS__, 'postMessage').writable, false);
      assert.strictEqual(w.__BRELT_INTERNALS__.metadata, undefined, 'metadata comes later');
    },
    () => {
      assert.strictEqual(JSON.stringify(w.__BRELT_INTERNALS__.metadata),
                         JSON.stringify({ currentWindow: { label: input.extra.window },
                                          currentWebview: { label: input.extra.webview } }));
      assert.strictEqual(w.__BRELT_INTERNALS__.invoke, undefined, 'invoke comes later');
    },
    () => {
      const internals = w.__BRELT_INTERNALS__;
      assert.strictEqual(internals.__BRELT_PATTERN__.pattern, 'brownfield');
      assert.ok(Object.isFrozen(internals.__BRELT_PATTERN__), 'pattern frozen');
      assert.ok(Object.isFrozen(internals.ipc), 'member ipc frozen');
      for (const name of ['__BRELT_PATTERN__', 'ipc', 'convertFileSrc', 'transformCallback', 'unregisterCallback',
                          'runCallback', 'callbacks', 'invoke']) {
        assert.ok(descriptor(internals, name), name + ' defined');
        assert.strictEqual(descriptor(internals, name).writable, false, name + ' not writable');
      }
      assert.ok(internals.callbacks instanceof w.Map);
      assert.strictEqual(typeof w.__internal_unstable_listeners_function_id__, 'function');
      assert.strictEqual(Object.isFrozen(w.Object.prototype), false, 'Object.prototype stays unfrozen');
      assert.deepStrictEqual(page.log.listeners, {}, 'no module script yet');
    },
    () => assert.strictEqual(page.log.listeners.mousedown.length, 1),
    () => assert.strictEqual(typeof w.__BRELT_EVENT_PLUGIN_INTERNALS__.unregisterListener, 'function'),
    () => {
      assert.strictEqual(w.__BRELT_INTERNALS__.plugins.path.sep, '\\');
      assert.strictEqual(w.__BRELT_INTERNALS__.plugins.path.delimiter, ';');
    },
  ];
  check('eight scripts', () => assert.strictEqual(input.scripts.length, expectations.length));
  input.scripts.forEach((script, i) => {
    check('after script ' + i, () => {
      page.run(script, 'script' + i + '.js');
      expectations[i]();
    });
  });
  check('the key is on no global', () => {
    assert.strictEqual(page.eval('typeof __BRELT_INVOKE_KEY__'), 'undefined');
    const seen = new Set();
    const visit = (object, depth) => {
      if (object === null || (typeof object !== 'object' && typeof object !== 'function') || seen.has(object)) return;
      if (depth > 3) return;
      seen.add(object);
      for (const name of Reflect.ownKeys(object)) {
        let value;
        try {
          value = object[name];
        } catch (e) {
          continue;
        }
        assert.notStrictEqual(value, input.key, 'key found at ' + String(name));
        if (typeof value === 'string') assert.ok(!value.includes(input.key), 'key inside ' + String(name));
        visit(value, depth + 1);
      }
    };
    visit(w, 0);
  });
  check('convertFileSrc follows the scheme form', () => {
    const convert = w.__BRELT_INTERNALS__.convertFileSrc;
    if (input.form === 'Native') {
      assert.strictEqual(convert('C:\\a b.png'), 'asset://localhost/C%3A%5Ca%20b.png');
      assert.strictEqual(convert('x/y', 'ipc'), 'ipc://localhost/x%2Fy');
    } else {
      assert.strictEqual(convert('C:\\a b.png'), 'http://asset.localhost/C%3A%5Ca%20b.png');
      assert.strictEqual(convert('x/y', 'ipc'), 'http://ipc.localhost/x%2Fy');
    }
  });
};

scenarios.existing_internals = () => {
  const page = makePage();
  check('an existing __BRELT_INTERNALS__ is kept', () => {
    page.eval('window.__BRELT_INTERNALS__ = { plugins: { mine: 1 }, own: true };');
    page.runAll();
    assert.strictEqual(page.window.__BRELT_INTERNALS__.own, true);
    assert.strictEqual(page.window.__BRELT_INTERNALS__.plugins.mine, 1);
    assert.strictEqual(typeof page.window.__BRELT_INTERNALS__.invoke, 'function');
  });
};

scenarios.post = async () => {
  const responses = [];
  const page = makePage({ fetch: () => responses.shift()() });
  page.runAll();
  const internals = page.window.__BRELT_INTERNALS__;

  responses.push(() => jsonResponse('{"v":1}', 'ok'));
  const payload = page.eval(`({
    map: new Map([['a', 1], ['b', new Uint8Array([5, 6])]]),
    buffer: new Uint8Array([1, 2, 3]).buffer,
    custom: { __BRELT_TO_IPC_KEY__: () => 'converted' },
    plain: 'x',
  })`);
  const result = internals.invoke('my:cmd|name', payload, { headers: { 'X-Extra': 'yes' } });
  check('POST address and headers', () => {
    const { url, init } = page.log.fetches[0];
    assert.strictEqual(url, ipcAddress('my:cmd|name'));
    assert.strictEqual(init.method, 'POST');
    const headers = init.headers;
    assert.strictEqual(headers.get('Content-Type'), 'application/json');
    assert.match(headers.get('Brelt-Callback'), /^[0-9]+$/);
    assert.match(headers.get('Brelt-Error'), /^[0-9]+$/);
    assert.notStrictEqual(headers.get('Brelt-Callback'), headers.get('Brelt-Error'));
    assert.ok(internals.callbacks.has(Number(headers.get('Brelt-Callback'))));
    assert.ok(internals.callbacks.has(Number(headers.get('Brelt-Error'))));
    assert.strictEqual(headers.get('Brelt-Invoke-Key'), input.key);
    assert.strictEqual(headers.get('X-Extra'), 'yes');
  });
  check('JSON body preprocessing', () => {
    assert.deepStrictEqual(JSON.parse(page.log.fetches[0].init.body),
                           { map: { a: 1, b: [5, 6] }, buffer: [1, 2, 3], custom: 'converted', plain: 'x' });
  });
  const resolved = await result;
  check('ok JSON response resolves and removes both callbacks', () => {
    assert.strictEqual(JSON.stringify(resolved), '{"v":1}');
    assert.strictEqual(internals.callbacks.size, 0);
  });

  responses.push(() => jsonResponse('"pong"', 'ok'));
  await internals.invoke('ping');
  check('payload defaults to an empty object', () => {
    assert.strictEqual(page.log.fetches[1].init.body, '{}');
  });

  responses.push(() => Promise.resolve(new Response(new Uint8Array([9, 8]), {
    headers: { 'Brelt-Response': 'ok', 'Content-Type': 'application/octet-stream' } })));
  const bytesPayload = page.eval('new Uint8Array([1, 2])');
  const bytes = await internals.invoke('raw', bytesPayload);
  check('binary payload is sent as it is, binary answer arrives as ArrayBuffer', () => {
    assert.strictEqual(new Headers(page.log.fetches[2].init.headers).get('Content-Type'), 'application/octet-stream');
    assert.strictEqual(page.log.fetches[2].init.body, bytesPayload);
    assert.deepStrictEqual(Array.from(new Uint8Array(bytes)), [9, 8]);
  });

  responses.push(() => jsonResponse('"it failed"', 'error'));
  const failure = await internals.invoke('fail').then(() => 'resolved', (e) => e);
  check('error response rejects with its value', () => assert.strictEqual(failure, 'it failed'));

  responses.push(() => Promise.resolve(new Response('missing Origin header', {
    status: 500, headers: { 'Content-Type': 'text/plain' } })));
  const refusal = await internals.invoke('opaque').then(() => 'resolved', (e) => e);
  check('status 500 rejects with its text and keeps the custom scheme', () => {
    assert.strictEqual(refusal, 'missing Origin header');
    assert.deepStrictEqual(page.log.posted, []);
    assert.deepStrictEqual(page.log.warn, []);
  });
};

scenarios.fallback = async () => {
  let failReading = input.extra.failure === 'body';
  const page = makePage({
    fetch: () => failReading
      ? jsonResponse('{not json', 'ok')
      : Promise.reject(new TypeError('blocked by content security policy')),
  });
  page.runAll();
  const internals = page.window.__BRELT_INTERNALS__;
  const first = internals.invoke('echo', { a: 1 }, { headers: { 'X-Extra': 'yes' } });
  await settleMany();
  check('one warning with the fixed text', () => {
    assert.strictEqual(page.log.warn.length, 1);
    assert.strictEqual(page.log.warn[0][0], WARNING);
  });
  check('the call is resent through the message port', () => {
    assert.strictEqual(page.log.posted.length, 1);
    const message = JSON.parse(page.log.posted[0]);
    assert.strictEqual(message.cmd, 'echo');
    assert.deepStrictEqual(message.payload, { a: 1 });
    assert.deepStrictEqual(message.options, { headers: { 'X-Extra': 'yes' }, customProtocolIpcBlocked: true });
    assert.strictEqual(message.__BRELT_INVOKE_KEY__, input.key);
    assert.ok(internals.callbacks.has(message.callback));
    assert.ok(internals.callbacks.has(message.error));
  });
  const message = JSON.parse(page.log.posted[0]);
  page.eval(`window.__BRELT_INTERNALS__.runCallback(${message.callback}, {"answer": 42})`);
  const answer = await first;
  check('an evaluated runCallback settles the promise', () => assert.strictEqual(answer.answer, 42));

  failReading = false;
  internals.invoke('second', page.eval('new Uint8Array([1, 2]).buffer'));
  await settleMany();
  check('later calls go straight to the message port', () => {
    assert.strictEqual(page.log.fetches.length, 1);
    assert.strictEqual(page.log.posted.length, 2);
    const second = JSON.parse(page.log.posted[1]);
    assert.strictEqual(second.cmd, 'second');
    assert.deepStrictEqual(second.payload, [1, 2]);
    assert.deepStrictEqual(second.options, { customProtocolIpcBlocked: true });
    assert.strictEqual(page.log.warn.length, 1);
  });
};

scenarios.queue = () => {
  const page = makePage();
  // Everything but the block that defines member ipc, then the core members alone.
  input.scripts.slice(0, 4).forEach((script, i) => page.run(script, 'script' + i + '.js'));
  page.run('(function () {' + input.core + '})();', 'core.js');
  const internals = page.window.__BRELT_INTERNALS__;
  const sent = [];
  internals.invoke('first');
  internals.invoke('second');
  check('calls wait while there is no transport', () => {
    assert.deepStrictEqual(sent, []);
    assert.strictEqual(page.log.intervals.length, 1);
    assert.strictEqual(page.log.intervals[0].ms, 50);
  });
  page.tick();
  internals.invoke('third');
  check('polling starts once', () => {
    assert.strictEqual(page.log.intervals.length, 1);
    assert.strictEqual(page.log.intervals[0].cleared, false);
  });
  page.window.__BRELT_INTERNALS__.ipc = (message) => sent.push(message.cmd);
  page.tick();
  check('queued calls go out in call order once the transport exists', () => {
    assert.deepStrictEqual(sent, ['first', 'second', 'third']);
    assert.strictEqual(page.log.intervals[0].cleared, true);
  });
  internals.invoke('fourth');
  check('later calls go out at once', () => assert.deepStrictEqual(sent, ['first', 'second', 'third', 'fourth']));
};

scenarios.callbacks = () => {
  const page = makePage();
  page.runAll();
  const internals = page.window.__BRELT_INTERNALS__;
  const seen = [];
  const once = internals.transformCallback((data) => seen.push(['once', data]), true);
  const kept = internals.transformCallback((data) => seen.push(['kept', data]));
  internals.runCallback(once, 1);
  internals.runCallback(once, 2);
  internals.runCallback(kept, 3);
  internals.runCallback(kept, 4);
  check('once callbacks run once, others until removed', () => {
    assert.deepStrictEqual(seen, [['once', 1], ['kept', 3], ['kept', 4]]);
    assert.strictEqual(page.log.warn.length, 1);
    assert.ok(String(page.log.warn[0][0]).includes(String(once)));
  });
  internals.unregisterCallback(kept);
  internals.runCallback(kept, 5);
  check('an unknown id only warns, naming the id', () => {
    assert.strictEqual(seen.length, 3);
    assert.strictEqual(page.log.warn.length, 2);
    assert.ok(String(page.log.warn[1][0]).includes(String(kept)));
  });
  check('ids are unsigned 32-bit numbers', () => {
    for (const id of [once, kept]) assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xFFFFFFFF);
  });
};

scenarios.drag = () => {
  const page = makePage();
  page.runAll();
  const press = (button, detail, attribute) => {
    const state = { prevented: false, stopped: false };
    const event = {
      button,
      detail,
      target: { getAttribute: (name) => (name === 'data-brelt-drag-region' ? attribute : null) },
      preventDefault: () => { state.prevented = true; },
      stopImmediatePropagation: () => { state.stopped = true; },
    };
    page.log.listeners.mousedown[0](event);
    return state;
  };
  const fetched = () => page.log.fetches.map((f) => decodeURIComponent(f.url.split('/').pop()));
  check('a single press asks to start dragging', () => {
    const state = press(0, 1, '');
    assert.deepStrictEqual(state, { prevented: true, stopped: true });
    assert.deepStrictEqual(fetched(), ['plugin:window|start_dragging']);
  });
  check('a double press asks to toggle maximize', () => {
    press(0, 2, 'true');
    assert.deepStrictEqual(fetched().slice(1), ['plugin:window|internal_toggle_maximize']);
  });
  check('other presses and regions are left alone', () => {
    for (const [button, detail, attribute] of [[0, 1, null], [0, 1, 'false'], [2, 1, ''], [0, 3, ''], [1, 2, '']]) {
      const state = press(button, detail, attribute);
      assert.deepStrictEqual(state, { prevented: false, stopped: false });
    }
    assert.strictEqual(page.log.fetches.length, 2);
  });
};

scenarios.events = () => {
  const page = makePage();
  page.runAll();
  const internals = page.window.__BRELT_INTERNALS__;
  const seen = [];
  const handler = internals.transformCallback((event) => seen.push(JSON.parse(JSON.stringify(event))));
  page.run(input.extra.register.replace('4000000001', String(handler)), 'register.js');
  page.eval('window.__internal_unstable_listeners_function_id__({ event: "brelt://focus", payload: 1 }, [7, 8])');
  check('the dispatch function runs listeners with the id set', () => {
    assert.deepStrictEqual(seen, [{ event: 'brelt://focus', payload: 1, id: 7 }]);
  });
  page.eval('window.__BRELT_EVENT_PLUGIN_INTERNALS__.unregisterListener("brelt://focus", 7)');
  page.eval('window.__internal_unstable_listeners_function_id__({ event: "brelt://focus", payload: 2 }, [7])');
  check('unregisterListener removes the entry and its callback', () => {
    assert.strictEqual(seen.length, 1);
    assert.strictEqual(internals.callbacks.has(handler), false);
    assert.deepStrictEqual(Object.keys(page.window.__internal_unstable_listeners_object_id__['brelt://focus']), []);
  });
};

scenarios.replies = async () => {
  const fetchBodies = input.extra.fetch_bodies || {};
  const page = makePage({
    fetch: (url, init) => {
      const id = init.headers.get('Brelt-Channel-Id');
      const body = fetchBodies[id];
      return body === undefined ? jsonResponse('"no data"', 'error') : jsonResponse(body, 'ok');
    },
  });
  page.runAll();
  const internals = page.window.__BRELT_INTERNALS__;
  for (const [i, reply] of input.extra.replies.entries()) {
    let received;
    let calls = 0;
    internals.callbacks.set(reply.id, (value) => {
      received = value;
      calls += 1;
    });
    page.run(reply.script, 'reply' + i + '.js');
    await settleMany();
    check('reply ' + i + ' (' + reply.name + ')', () => {
      assert.strictEqual(calls, 1);
      const value = reply.bytes ? Array.from(new Uint8Array(received)) : received;
      assert.deepStrictEqual(JSON.parse(JSON.stringify(value)), reply.expect);
    });
    check('reply ' + i + ' fetches ' + (reply.fetches ? 'its data' : 'nothing'), () => {
      const fetches = page.log.fetches.splice(0);
      assert.strictEqual(fetches.length, reply.fetches ? 1 : 0);
      if (reply.fetches) {
        assert.strictEqual(fetches[0].url, ipcAddress('plugin:__BRELT_CHANNEL__|fetch'));
        assert.strictEqual(fetches[0].init.body, 'null');
      }
    });
  }
};

// Documents of the given origins: the channel's globals exist in those marked
// local and nowhere else, where the scripts leave no trace at all.
scenarios.origins = () => {
  const names = ['ipc', 'isBrelt', '__BRELT_INTERNALS__', '__BRELT_EVENT_PLUGIN_INTERNALS__',
                 '__internal_unstable_listeners_function_id__'];
  for (const { origin, local, main, ancestors } of input.extra.origins) {
    const page = makePage({ origin, main, ancestors });
    page.runAll();
    const where = main ? ' (main frame)' : ancestors ? ' under ' + ancestors.join(' < ') : '';
    check(String(origin) + where + (local ? ' gets the channel' : ' gets nothing'), () => {
      const present = names.filter((name) => name in page.window);
      assert.deepStrictEqual(present, local ? names : []);
      assert.strictEqual(Object.keys(page.log.listeners).length, local ? 1 : 0, 'drag-region listener');
      if (local) assert.strictEqual(typeof page.window.__BRELT_INTERNALS__.invoke, 'function');
    });
  }
};

(async () => {
  const scenario = scenarios[input.scenario];
  if (!scenario) {
    console.log('not ok unknown scenario ' + input.scenario);
    process.exit(2);
  }
  try {
    await scenario();
  } catch (e) {
    results.push({ name: 'scenario ran to its end', failure: e && e.stack ? e.stack : String(e) });
  }
  if (results.length === 0) results.push({ name: 'any check ran', failure: 'no checks ran' });
  let failed = 0;
  for (const { name, failure } of results) {
    if (failure === null) {
      console.log('ok ' + name);
    } else {
      failed += 1;
      console.log('not ok ' + name + ': ' + failure);
    }
  }
  process.exit(failed === 0 ? 0 : 1);
})();
