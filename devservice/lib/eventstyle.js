'use strict';
// How the service spells what it pushes: each event under one of the names
// clients accept, and the payload's fields under one key style: "camel" (the
// service's own), "snake", or "other" (the older names: fromId, toId,
// timestamp, ...). Tests switch it through the control door, so that a client
// is checked against every spelling it must read.

// Every accepted name of each event the service pushes, its own first.
const EVENT_NAMES = {
  newMessage: ['newMessage', 'new_message'],
  userOnline: ['userOnline', 'user_online'],
  userOffline: ['userOffline', 'user_offline'],
  messages_read: ['messages_read', 'messagesRead'],
  messageRevoked: ['messageRevoked', 'message_revoked', 'message_revoke'],
  forceDisconnected: ['forceDisconnected', 'force_disconnect'],
  friendRequest: ['friendRequest', 'friend_request', 'newFriendRequest'],
};

// Fields whose name a client reads as it is, in every style.
const KEPT = new Set(['isOnline', 'id']);

// The older names of each event's fields; null drops a field that the older
// form does not carry (it would be read as another one).
const OTHER_KEYS = {
  newMessage: {
    senderId: 'fromId', receiverId: 'toId', createdAt: 'timestamp', content: 'text', messageType: 'type',
    mediaUrl: 'url', mediaDuration: 'duration', fileName: 'filename',
  },
  userOnline: { userId: 'id' },
  userOffline: { userId: 'id' },
  messages_read: { groupId: 'targetId' },
  messageRevoked: { messageId: 'id', operatorId: 'userId', senderId: null },
};

function snake(key) {
  return key.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
}

class EventStyle {
  constructor() {
    this.clear();
  }

  clear() {
    this.m_names = {};
    this.m_keys = 'camel';
  }

  // { names?: "own" | index | { event: name }, keys?: "camel" | "snake" | "other" }.
  // A number picks that spelling of every event (the last one where an event has fewer).
  set(b) {
    if (b.keys !== undefined) {
      if (!['camel', 'snake', 'other'].includes(b.keys)) throw Object.assign(new Error('keys must be camel, snake or other'), { status: 400 });
      this.m_keys = b.keys;
    }
    if (b.names !== undefined) {
      const names = {};
      if (typeof b.names === 'number') {
        for (const [event, list] of Object.entries(EVENT_NAMES)) names[event] = list[Math.min(b.names, list.length - 1)];
      } else if (b.names && typeof b.names === 'object') {
        for (const [event, name] of Object.entries(b.names)) {
          if (!EVENT_NAMES[event] || !EVENT_NAMES[event].includes(name)) {
            throw Object.assign(new Error(`unknown spelling ${name} of ${event}`), { status: 400 });
          }
          names[event] = name;
        }
      }
      this.m_names = names;
    }
    return this.describe();
  }

  describe() {
    return { names: { ...this.m_names }, keys: this.m_keys, accepted: EVENT_NAMES };
  }

  name(event) {
    return this.m_names[event] || event;
  }

  payload(event, data) {
    if (this.m_keys === 'camel' || !data || typeof data !== 'object' || Array.isArray(data)) return data;
    const out = {};
    const other = OTHER_KEYS[event] || {};
    for (const [key, value] of Object.entries(data)) {
      if (this.m_keys === 'snake') {
        out[KEPT.has(key) ? key : snake(key)] = value;
      } else if (key in other) {
        if (other[key] !== null) out[other[key]] = value;
      } else {
        out[key] = value;
      }
    }
    return out;
  }
}

module.exports = { EventStyle, EVENT_NAMES };
