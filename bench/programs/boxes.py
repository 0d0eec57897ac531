class Box:
    def __init__(self):
        self.w = 1
        self.h = 2

    def grow(self, by):
        self.w = self.w + by
        return self.w * self.h


def main():
    total = 0
    i = 0
    while i < 150000:
        b = Box()
        total += b.grow(i)
        i += 1
    print(total)


main()
