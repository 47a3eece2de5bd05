#!/usr/bin/env node
'use strict';
// Entry point: parses the command line, starts the service and prints the
// line that test fixtures wait for.

const { parseArgs, USAGE } = require('./lib/config');
const { DevService, MAIN_ACCOUNT } = require('./lib/service');

async function main() {
  let cfg;
  try {
    cfg = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (cfg.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  const svc = new DevService(cfg);
  const port = await svc.listen();
  process.stdout.write(`DEVSERVICE_LISTENING port=${port}\n`);
  svc.logAlways(`base URL http://127.0.0.1:${port}  account ${MAIN_ACCOUNT.username} / ${MAIN_ACCOUNT.password}` +
    `  phone ${MAIN_ACCOUNT.phone} (SMS code ${cfg.smsCode})`);
  const stop = () => svc.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err) => {
  process.stderr.write(`devservice failed to start: ${err.message}\n`);
  process.exit(1);
});
