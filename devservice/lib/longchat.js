'use strict';
// One long chat for jump tests and benchmarks: N messages between the main
// account and a seeded friend, one second apart and ending a second ago, so
// that the chat is the newest in the list. Ids and times rise together. The
// mix is the bulk seed's (texts, pictures, image sets, files, voice, video and
// replies to the message before); the eleventh message is revoked, which the
// client shows as a system line.

const { bulkPictures, addMessages } = require('./bulk');

const MAX_MESSAGES = 5000;

// { messages: N, peer: username } -> { targetId, chatType, first, last, revoked, count }
function seedLongChat(svc, body) {
  const n = Number(body.messages);
  if (!Number.isInteger(n) || n < 1 || n > MAX_MESSAGES) throw Object.assign(new Error(`messages must be an integer from 1 to ${MAX_MESSAGES}`), { status: 400 });
  const store = svc.store;
  const me = svc.seedIds.demo;
  const peer = svc.seedIds[body.peer || 'lina'];
  if (!peer) throw Object.assign(new Error(`no seeded user ${body.peer}`), { status: 400 });
  const last = Date.now() - 1000;
  const at = (j) => last - (n - 1 - j) * 1000;
  const added = addMessages(store, { me, chatType: 'private', targetId: peer, senders: [peer], pictures: bulkPictures(store), conversation: 1, m: n, at });
  const revoked = n > 10 ? added[10] : null;
  if (revoked) revoked.revoked = true;
  store.conversationFor(me, 'private', peer, at(0));
  return { targetId: peer, chatType: 'private', first: added[0].id, last: added[n - 1].id, revoked: revoked ? revoked.id : 0, count: n };
}

module.exports = { seedLongChat };
