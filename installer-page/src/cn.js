import { createTailwindMerge, validators } from 'tailwind-merge';

// The page's colour names (its tokens and the two fixed colours it uses).
const COLORS = ['bg', 'mod', 'mod-2', 'line', 'line-2', 'ink', 'ink-2', 'ink-3', 'ink-4', 'acc', 'on-acc', 'err', 'white', 'transparent'];

// Class merging over the groups that the page's variants override: a later class of a group
// replaces an earlier one (`cn(PRIMARY, 'bg-err')` drops `bg-acc`). Kept to the page's own
// utilities so that the merger's full Tailwind table is not shipped.
const merge = createTailwindMerge(() => ({
  cacheSize: 64,
  theme: {},
  classGroups: {
    'bg-color': [{ bg: COLORS }],
    'text-color': [{ text: COLORS }],
    'font-size': [{ text: [validators.isArbitraryLength] }],
    'border-color': [{ border: COLORS }],
    px: [{ px: [validators.isNumber, validators.isArbitraryLength] }],
    opacity: [{ opacity: [validators.isNumber] }],
  },
  conflictingClassGroups: {},
  conflictingClassGroupModifiers: {},
  orderSensitiveModifiers: [],
}));

export function cn(...classes) {
  return merge(classes.filter(Boolean).join(' '));
}
