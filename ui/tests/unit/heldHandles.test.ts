// The handles the page keeps in the backend: each closed at most once,
// whatever order holding, releasing and giving up come in.
import { describe, expect, it } from 'vitest';
import { createHeldHandles } from '../../src/logic/heldHandles';

type Step = ['hold' | 'release', number] | ['releaseAll'];

describe('held handles', () => {
  it.each<[string, Step[], number[]]>([
    ['nothing is closed while held', [['hold', 7], ['hold', 42]], []],
    ['giving up closes every held handle', [['hold', 7], ['hold', 42], ['releaseAll']], [7, 42]],
    ['a released handle is not closed again on giving up', [['hold', 7], ['release', 7], ['hold', 42], ['releaseAll']], [7, 42]],
    ['releasing twice closes once', [['hold', 7], ['release', 7], ['release', 7]], [7]],
    ['giving up twice closes once', [['hold', 7], ['releaseAll'], ['releaseAll']], [7]],
    ['a handle held after giving up is closed at once', [['hold', 7], ['releaseAll'], ['hold', 42]], [7, 42]],
    ['releasing after giving up closes nothing more', [['hold', 7], ['releaseAll'], ['release', 7]], [7]],
    ['a handle never held is not closed', [['release', 9], ['releaseAll']], []],
    ['only the released handle is closed', [['hold', 7], ['hold', 42], ['release', 42]], [42]],
  ])('%s', (_, steps, closed) => {
    const seen: number[] = [];
    const handles = createHeldHandles(async (rid) => {
      seen.push(rid);
    });
    for (const step of steps) {
      if (step[0] === 'releaseAll') handles.releaseAll();
      else handles[step[0]](step[1]);
    }
    expect(seen).toEqual(closed);
  });

  it('ignores a close the backend refuses', async () => {
    let refusals = 0;
    const handles = createHeldHandles((rid) => {
      refusals += 1;
      return Promise.reject(`resource id ${rid} is invalid`);
    });
    handles.hold(7);
    handles.releaseAll();
    await new Promise((r) => setTimeout(r, 0));
    expect(refusals).toBe(1);
  });
});
