import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { stubNews } from './fakeNews';

// A busy two-core machine can take longer than the default second to redraw.
configure({ asyncUtilTimeout: 5000 });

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
