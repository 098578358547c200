import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { stubNews } from './fakeNews';

// No test reaches the network: unless a test says otherwise the news list is empty.
beforeEach(() => {
  stubNews(() => ({ status: 200, body: [] }));
});

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.__ORLIX__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});
